; fields after the target
NODE* NETMAIL address=2:250/10.3@fidonet to="Joe \"The\" Sysop" flags=private,crash
FILES ANNOUNCE from=Robot subject="New; files" originline="x" combine
BAD NETMAIL flags=hold
OPEN X to="open
PRIV - to=x
ÿNODELIST
FILES
BAD
