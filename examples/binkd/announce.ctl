; Where each file area is announced, beside quillox.cfg. One rule a line,
; MASK TARGET: the first rule whose mask matches the area's tag decides;
; an area that no rule matches goes where line 6 of quillox.cfg says
; (ANNOUNCE). In a mask "*" is any run of characters and "?" one; letter
; case does not count. TARGET is an echo area, NETMAIL (to line 5's
; address, the sysop's own node) or - (not announced).
;
; mask          target
NODEDIFF*       -               ; the daily differences: nobody downloads them
NODE*           NETMAIL         ; the nodelists: to the sysop alone
*               ANNOUNCE        ; everything else, as line 6 says anyway
