// SPDX-License-Identifier: GPL-3.0-or-later
#include "lan/ViewPage.h"

namespace {
// ES5 only (var, XMLHttpRequest, no arrow functions): television browsers are old. The paths are
// relative, so the page works behind a reverse proxy under a prefix of its own.
const char PageText[] = R"VZPAGE(<!DOCTYPE html>
<html lang="de"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Vozurezuv</title>
<style>
html,body{margin:0;padding:0;height:100%;overflow:hidden;background:#f0f0f0;color:#000;
font-family:"Courier New",Courier,monospace;cursor:default}
#wrap{position:absolute;left:0;top:0;width:100%;height:100%;text-align:center}
#time{line-height:1;padding-top:3%}
#count{line-height:1;margin-top:4%;font-weight:bold}
#round{line-height:1.2;min-height:1.2em;margin-top:3%;font-family:Arial,Helvetica,sans-serif}
.small{font-size:45%}
#offline{position:absolute;right:1.5%;bottom:2%;width:12px;height:12px;border-radius:6px;
background:#999;visibility:hidden}
</style></head>
<body><div id="wrap">
<div id="time"><span id="th">--</span>:<span id="tm">--</span><span class="small">:<span id="ts">--</span></span></div>
<div id="count"><span class="small"><span id="ch">--</span>:</span><span id="cm">--</span>:<span id="cs">--</span></div>
<div id="round"></div>
<div id="offline" title="Verbindung unterbrochen"></div>
</div>
<script>
(function(){
var HEARTBEAT=2000,MISSED=2*HEARTBEAT+1000,DAY=86400000;
var st=null,off=0,lastMsg=0,lastShown=-1,es=null,reopen=0,lost=false,timer=null,jumped=false;
var late=[];window.vzLate=late;
function $(i){return document.getElementById(i);}
function now(){return new Date().getTime();}
function snow(){return now()+off;}
function sec(ms){return ms-((ms%1000)+1000)%1000;}
function csec(ms){return sec(ms+999);}
function pad(n){return n<10?'0'+n:''+n;}
function parts(ms){ms=Math.abs(ms)%DAY;
return [pad(Math.floor(ms/3600000)),pad(Math.floor(ms/60000)%60),pad(Math.floor(ms/1000)%60)];}
function text(id,t){var e=$(id);if(e.firstChild){if(e.firstChild.nodeValue!==t)e.firstChild.nodeValue=t;}
else e.appendChild(document.createTextNode(t));}
// The state at second s: the endless clock begins its next cycle on the first whole second of
// nextStart, and every later one a cycle's length after it.
function at(s){var x=st;if(!x)return null;
var c={rs:x.roundStart,re:x.roundEnd,w:x.warning,ns:x.nextStart,alert:x.alert,base:x.now,fresh:false};
if(!x.running||x.rounds!==0||!(x.nextStart>x.roundStart))return c;
var first=csec(x.nextStart);if(s<first)return c;
var len=x.nextStart-x.roundStart,k=Math.floor((s-first)/len),rs=first+k*len;
c.re=rs+(x.roundEnd-x.roundStart);c.w=x.warning>0?rs+(x.warning-x.roundStart):0;
c.ns=rs+len;c.rs=rs;c.alert=false;c.base=rs;c.fresh=true;return c;}
function roundLine(x){if(!x)return '';var t='';
if(x.phase==='ended')return 'Ende';
if(x.phase==='break')t=x.text?x.text:'Pause';
else if(x.rounds>0&&x.round>0)t='Runde '+x.round+' von '+x.rounds;
if(x.phase==='held')t=t?t+' \u2013 angehalten':'angehalten';
return t;}
function render(s){var x=st,c=at(s),p;
p=parts(s+(x?x.utcOffset:0));
if(x){text('th',p[0]);text('tm',p[1]);text('ts',p[2]);}
if(!x)return;
var red=c.alert;
if(x.running&&x.phase!=='held'&&x.phase!=='ended'){
var rs=c.rs,re=c.re;
// A cycle that a tick begins shows in its first second the count the tick read before it began
// it: the last of the cycle before.
if(s===rs&&rs%1000===0&&x.rounds===0&&x.nextStart>x.roundStart){rs-=x.nextStart-x.roundStart;re-=x.nextStart-x.roundStart;}
p=parts(x.countdown?re-s:s-rs);
if(c.w>0&&sec(c.w)!==sec(c.re)&&sec(c.w)>=sec(c.base)&&s>=sec(c.w))red=true;
}else{p=(x.count||'--:--:--').split(':');}
text('ch',p[0]||'');text('cm',p[1]||'');text('cs',p[2]||'');
var col=red?'#800000':'#000000';var ce=$('count');if(ce.style.color!==col)ce.style.color=col;
text('round',roundLine(x));}
// Turns the digits just after each of the server's seconds; how late, the page keeps (vzLate).
function tick(){var t=snow(),s=sec(t);
if(s!==lastShown){if(lastShown>=0&&!jumped){late.push(t-s);if(late.length>1000)late.shift();}lastShown=s;}
jumped=false;render(s);watch();
var d=1000-(t-s);timer=setTimeout(tick,d+1);}
function take(data){var x;try{x=JSON.parse(data);}catch(e){return;}
st=x;lastMsg=now();if(lost){lost=false;$('offline').style.visibility='hidden';sync(5);}
render(sec(snow()));}
function watch(){if(lastMsg&&now()-lastMsg>MISSED){
if(!lost){lost=true;$('offline').style.visibility='visible';}
if(now()-reopen>3000){reopen=now();open();}}}
function open(){if(window.EventSource){if(es){try{es.close();}catch(e){}}
es=new EventSource('events');es.onmessage=function(e){take(e.data);};}
else poll();}
function poll(){var r=new XMLHttpRequest();r.open('GET','state?'+now(),true);
r.onreadystatechange=function(){if(r.readyState!==4)return;if(r.status===200)take(r.responseText);};
r.send(null);}
// The offset to the server's clock: of a few round trips to /time the shortest counts.
function sync(n){var best=null,i=0;
function one(){var r=new XMLHttpRequest(),t0=now();r.open('GET','time?'+t0,true);
r.onreadystatechange=function(){if(r.readyState!==4)return;var t1=now();
if(r.status===200){var v=parseInt(r.responseText,10);
if(!isNaN(v)&&(!best||t1-t0<best.rtt))best={rtt:t1-t0,off:v-(t0+t1)/2};}
if(++i<n)setTimeout(one,30);else if(best){var o=Math.round(best.off);window.vzRtt=best.rtt;window.vzOffset=o;
// A new offset moves the server's seconds: the digits follow at once.
if(o!==off){off=o;jumped=true;clearTimeout(timer);tick();}}};
r.send(null);}
one();}
function fit(){var w=window.innerWidth||document.documentElement.clientWidth,
h=window.innerHeight||document.documentElement.clientHeight;
$('time').style.fontSize=Math.floor(Math.min(h*0.2,w/4.2))+'px';
$('count').style.fontSize=Math.floor(Math.min(h*0.42,w/3.6))+'px';
$('round').style.fontSize=Math.floor(Math.min(h*0.1,w/16))+'px';}
function full(){var d=document.documentElement,f=d.requestFullscreen||d.webkitRequestFullscreen||d.mozRequestFullScreen||d.msRequestFullscreen;
if(f)try{f.call(d);}catch(e){}}
window.onresize=fit;document.onclick=full;fit();
sync(5);setInterval(function(){sync(5);},60000);
if(window.EventSource)open();else{poll();setInterval(poll,HEARTBEAT);}
lastMsg=now();tick();
})();
</script></body></html>
)VZPAGE";
} // namespace

const QByteArray& viewPage() {
    static const QByteArray page = QByteArray::fromRawData(PageText, sizeof(PageText) - 1);
    return page;
}

QByteArrayView viewPagePolicy() {
    return "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
           "connect-src 'self'; img-src 'none'; base-uri 'none'; form-action 'none'";
}
