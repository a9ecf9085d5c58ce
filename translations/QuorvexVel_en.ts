<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>CMainFormBase</name>
    <message numerus="yes">
        <source>%n new Invitation(s)</source>
        <translation>
            <numerusform>%n new Invitation</numerusform>
            <numerusform>%n new Invitations</numerusform>
        </translation>
    </message>
</context>
</TS>
