HBPKS 1
10=sstandard
0=i0
700=i0
705=i1
706=i1
70400=i1
72502=s
