<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Default</name>
    <message>
        <source>command line arguments</source>
        <translation>Befehlszeilenargumente</translation>
    </message>
    <message>
        <source>settings for all applications</source>
        <translation>Einstellungen für alle Programme</translation>
    </message>
    <message>
        <source>settings for this application</source>
        <translation>Einstellungen für dieses Programm</translation>
    </message>
    <message>
        <source>any user</source>
        <translation>alle Benutzer</translation>
    </message>
    <message>
        <source>this user</source>
        <translation>dieser Benutzer</translation>
    </message>
    <message>
        <source>any computer</source>
        <translation>alle Computer</translation>
    </message>
    <message>
        <source>this computer</source>
        <translation>dieser Computer</translation>
    </message>
    <message>
        <source>legacy language settings</source>
        <translation>ältere Spracheinstellungen</translation>
    </message>
    <message>
        <source>fallback settings (Registration Domain)</source>
        <translation>Vorgabewerte (Registrierungsdomäne)</translation>
    </message>
    <message>
        <source>- All Applications -</source>
        <translation>- Alle Programme -</translation>
    </message>
</context>
</TS>
