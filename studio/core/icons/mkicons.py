# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the Studio's small fallback icons (32x32 RGBA PNG) with plain shapes.
import zlib, struct
W=32
def png(path, px):
    raw=b''.join(b'\x00'+bytes(sum((px[y][x] for x in range(W)),())) for y in range(W))
    def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
    open(path,'wb').write(b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',W,W,8,6,0,0,0))+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b''))
def canvas(): return [[(0,0,0,0)]*W for _ in range(W)]
def rect(c,x0,y0,x1,y1,col):
    for y in range(max(0,y0),min(W,y1+1)):
        for x in range(max(0,x0),min(W,x1+1)): c[y][x]=col
def box(c,x0,y0,x1,y1,fill,edge):
    rect(c,x0,y0,x1,y1,edge); rect(c,x0+1,y0+1,x1-1,y1-1,fill)
def line(c,x0,y0,x1,y1,col,w=1):
    n=max(abs(x1-x0),abs(y1-y0),1)
    for i in range(n+1):
        x=round(x0+(x1-x0)*i/n); y=round(y0+(y1-y0)*i/n)
        rect(c,x,y,x+w-1,y+w-1,col)
K=(40,40,40,255); BLUE=(60,110,200,255); LBLUE=(150,200,245,255); GREY=(190,190,190,255)
DGREY=(110,110,110,255); YEL=(240,200,80,255); DYEL=(180,140,40,255); WHITE=(250,250,250,255)
GREEN=(40,160,60,255); TEAL=(40,150,150,255)
# desktop: a monitor with a blue screen
c=canvas(); box(c,3,4,28,22,LBLUE,K); rect(c,5,6,26,20,BLUE); rect(c,13,23,18,25,DGREY); box(c,8,26,23,28,GREY,K); png('desktop.png',c)
# computer: a tower and a drive slot
c=canvas(); box(c,9,3,22,28,GREY,K); rect(c,11,6,20,8,DGREY); rect(c,11,11,20,13,DGREY); rect(c,18,24,20,25,GREEN); png('computer.png',c)
# network: three small screens joined by lines
c=canvas()
for (x,y) in ((11,2),(2,19),(20,19)): box(c,x,y,x+10,y+8,LBLUE,K)
line(c,16,11,16,15,K,2); line(c,7,15,25,15,K,2); line(c,7,15,7,19,K,2); line(c,25,15,25,19,K,2); png('network.png',c)
# server (a favourite folder): a screen over a cable
c=canvas(); box(c,5,3,26,19,LBLUE,K); rect(c,7,5,24,17,TEAL); line(c,16,20,16,25,K,2); line(c,4,26,28,26,K,2); png('server.png',c)
# drive (a zip file): a flat disk box with a light
c=canvas(); box(c,2,12,29,24,GREY,K); rect(c,4,20,27,22,DGREY); rect(c,24,15,26,17,GREEN); line(c,4,12,8,8,K); line(c,27,12,23,8,K); line(c,8,8,23,8,K); png('drive.png',c)
# folder closed
c=canvas(); box(c,2,6,13,10,YEL,DYEL); box(c,2,9,29,26,YEL,DYEL); png('folder.png',c)
# folder open
c=canvas(); box(c,2,6,13,10,YEL,DYEL); box(c,2,9,25,26,DYEL,DYEL)
for y in range(13,27): rect(c,2+(26-y)//3+3,y,29-(26-y)//4,y,YEL)
line(c,5,13,29,13,DYEL); line(c,2,26,27,26,DYEL); png('folder-open.png',c)
# file: a page with a folded corner
c=canvas(); box(c,6,2,25,29,WHITE,K); rect(c,20,2,25,7,(0,0,0,0)); line(c,20,2,25,7,K); line(c,20,2,20,7,K); line(c,20,7,25,7,K)
for y in (12,16,20,24): rect(c,9,y,22,y,GREY)
png('file.png',c)
# chosen overlay: a green tick in the lower left
c=canvas(); line(c,1,22,5,27,WHITE,4); line(c,5,27,13,17,WHITE,4); line(c,2,22,6,26,GREEN,3); line(c,6,26,13,18,GREEN,3); png('overlay-chosen.png',c)
# link overlay: a white box with a curved arrow in the lower left
c=canvas(); box(c,0,19,12,31,WHITE,K); line(c,3,28,3,24,K,2); line(c,3,24,9,24,K,2); line(c,7,22,9,24,K,2); line(c,7,26,9,24,K,2); png('overlay-link.png',c)
