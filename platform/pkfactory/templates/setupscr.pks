HBPKS 1
10=ssetup
0=i0
700=i0
705=i1
706=i1
70400=i1
72502=s
1001=s
1003=s
8500=shbstubrun
8600=s
8700=i1
