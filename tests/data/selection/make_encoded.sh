#!/bin/sh
# Writes the encoded copies of one small selection file (people and departments with
# Chinese names; 镕 is outside GB2312 but in GBK, as real "GB2312" files hold).
# Run from this folder; the outputs are committed.
set -e
body() {
cat <<'XML'
<SELPARA>
  <PERSONSEL>
    <ITEMSEL USERCODE="u001" USERNAME="李镕" EUSERNAME="Li Rong"/>
    <ITEMSEL USERCODE="u002" USERNAME="张晓燕" EUSERNAME="Zhang Xiaoyan"/>
  </PERSONSEL>
  <DEPTSEL>
    <ITEMSEL CODE="D01" NAME="结构设计室"/>
    <ITEMSEL CODE="D02" NAME="电气（二）室"/>
    <ITEMSEL CODE="D03" NAME="给排水·暖通"/>
  </DEPTSEL>
</SELPARA>
XML
}
decl() { printf '<?xml version="1.0" encoding="%s"?>\n' "$1"; }

{ decl UTF-8; body; } > encoded_utf8.xml
{ printf '\357\273\277'; decl UTF-8; body; } > encoded_utf8_bom.xml
body > encoded_utf8_nodecl.xml
{ decl UTF-16; body; } | iconv -f UTF-8 -t UTF-16LE | { printf '\377\376'; cat; } > encoded_utf16le_bom.xml
{ decl UTF-16; body; } | iconv -f UTF-8 -t UTF-16BE | { printf '\376\377'; cat; } > encoded_utf16be_bom.xml
# GB2312 and GBK files are written with the GB18030 encoder: 镕 has no GB2312 code.
{ decl GB2312; body; } | iconv -f UTF-8 -t GB18030 > encoded_gb2312.xml
{ decl GBK; body; } | iconv -f UTF-8 -t GB18030 > encoded_gbk.xml
{ decl GB18030; body; } | iconv -f UTF-8 -t GB18030 > encoded_gb18030.xml
