#!/bin/sh
# Writes the small hostile data files of the reliability tests. Each is a data file with a
# folio named NAME and a department selection section, spoilt in one way. Run from this
# folder; the outputs are committed. Large cases are made by the tests themselves.
set -e
# body NAME [DOCTYPE]: a data file whose folio and department entry are both called NAME.
body() {
  printf '<?xml version="1.0"?>\n'
  [ -n "$2" ] && printf '%s\n' "$2"
  cat <<XML
<VORLA con_str="">
  <SGTS>
    <SGT>
      <folio name="$1" number="KX">
        <properties>
          <property key="dDocType" value="图纸"/>
        </properties>
      </folio>
    </SGT>
  </SGTS>
  <DEPTSEL>
    <ITEMSEL CODE="D01" NAME="$1"/>
  </DEPTSEL>
</VORLA>
XML
}

laughs='<!DOCTYPE VORLA [
  <!ENTITY lol "lol">
  <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
  <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
  <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
  <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
  <!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
  <!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
  <!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
  <!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
  <!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]>'
body '&lol9;' "$laughs" > billion_laughs.xml

# The tests put secret.txt and secret.dtd beside these and watch that nobody opens them.
body '&x;' '<!DOCTYPE VORLA [
  <!ENTITY % p SYSTEM "secret.txt">
  %p;
  <!ENTITY x SYSTEM "secret.txt">
]>' > external_entity.xml
body '&e;' '<!DOCTYPE VORLA SYSTEM "secret.dtd">' > external_dtd.xml

body '示例图册' > good.xml
head -c 180 good.xml > truncated.xml

# UTF-16 that says so, but without the byte-order mark that would tell.
body '示例图册' | sed 's/version="1.0"/version="1.0" encoding="UTF-16"/' | iconv -f UTF-8 -t UTF-16LE > utf16_no_bom.xml

# Bytes no decoder of the declared encoding accepts: an overlong UTF-8 "/", and a GBK
# lead byte followed by a byte that cannot trail it (the closing quote).
body "$(printf 'a\300\257b')" > bad_utf8.xml
body "$(printf '\326\320a\326')" | sed 's/version="1.0"/version="1.0" encoding="GBK"/' > bad_gbk.xml

# A NUL byte in the folio's name (printf cannot carry it inside an argument).
body 'aZb' | tr 'Z' '\000' > nul_byte.xml

body '示例图册' | sed 's/VORLA/SELPARA/g' > foreign_root.xml

body '示例图册' | sed 's/<ITEMSEL CODE="D01"/<ITEMSEL CODE="D01" CODE="D02"/' > duplicate_attributes.xml

# An encoding name that is no name, in bytes that are not UTF-8 either.
body '示例图册' | sed "s/version=\"1.0\"/version=\"1.0\" encoding=\"$(printf '\321\340')\"/" > bad_encoding_name.xml
