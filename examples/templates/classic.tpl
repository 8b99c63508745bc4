[head]
[area]

The Following File(s) have been received in area {area}

[file]
Filename    :  {file}  {bytes}{col:46}Origin : {origin}
Description :  {desc}
               {ldesc}

[foot]
