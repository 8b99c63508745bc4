[head]
[area]

New files in {area}

[file]
{file:16} {desc}
[foot]

