; where the areas are announced
FIDOSOFT.* FIDOSOFT.FILES
NODELIST NETMAIL
PRIVATE.* -   ; not announced
*.ZIP? files
ÿFIDOSOFT.HUSKY
nodelist
PRIVATE.X
OTHER
A.ZIPS
