<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Default</name>
    <message>
        <source>The entered string is too short or is not enclosed between angle brackets.</source>
        <translation>Der eingegebene Text ist zu kurz oder steht nicht in spitzen Klammern.</translation>
    </message>
    <message>
        <source>The input is invalid. Please enter a sequence of bytes in hexadecimal notation enclosed between angle brackets, e.g. &lt;CA FE&gt;.</source>
        <translation>Die Eingabe ist ungültig. Bitte geben Sie eine Folge von Bytes in hexadezimaler Schreibweise in spitzen Klammern ein, z. B. &lt;CA FE&gt;.</translation>
    </message>
    <message>
        <source>At least one of the hexadecimal numbers is too long. Please specify a sequence of bytes, using hexadecimal numbers with 2 digits only.</source>
        <translation>Mindestens eine der Hexadezimalzahlen ist zu lang. Bitte geben Sie eine Folge von Bytes nur mit zweistelligen Hexadezimalzahlen an.</translation>
    </message>
    <message>
        <source>Value of unknown type: %@</source>
        <translation>Wert unbekannten Typs: %@</translation>
    </message>
    <message>
        <source>-Root-</source>
        <translation>-Wurzel-</translation>
    </message>
    <message>
        <source>Warning: This key is already present.</source>
        <translation>Achtung: Dieser Schlüssel ist bereits vorhanden.</translation>
    </message>
    <message>
        <source>The key is already present in the dictionary.</source>
        <translation>Der Schlüssel ist im Dictionary bereits vorhanden.</translation>
    </message>
    <message>
        <source>The key you entered (&apos;%@&apos;) is already present in the dictionary. Please enter a different key or discard your change.</source>
        <translation>Der eingegebene Schlüssel („%@“) ist im Dictionary bereits vorhanden. Bitte geben Sie einen anderen Schlüssel ein oder verwerfen Sie Ihre Änderung.</translation>
    </message>
    <message>
        <source>1 ordered object</source>
        <translation>1 geordnetes Objekt</translation>
    </message>
    <message>
        <source>%llu ordered objects</source>
        <translation>%llu geordnete Objekte</translation>
    </message>
    <message>
        <source>1 key/value pair</source>
        <translation>1 Schlüssel-Wert-Paar</translation>
    </message>
    <message>
        <source>%llu key/value pairs</source>
        <translation>%llu Schlüssel-Wert-Paare</translation>
    </message>
    <message>
        <source>New item</source>
        <translation>Neuer Eintrag</translation>
    </message>
</context>
</TS>
