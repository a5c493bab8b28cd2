<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Default</name>
    <message>
        <source>URL_WEBSITE</source>
        <extracomment>The address of the product&apos;s web site for readers of this language.</extracomment>
        <translation>https://veltran.example/orvendal</translation>
    </message>
</context>
<context>
    <name>LaunchOptions</name>
    <message>
        <source>usage: orvendal [--home DIR] [--system-root DIR] [--host-id ID] [-Setting VALUE...] [FILE...]

Opens each FILE (a property list in XML, binary or OpenStep form) in an editor window.
-Setting VALUE sets one of the application&apos;s settings for this run (-DateFormatStyle 1).
--home and --system-root (or ORVENDAL_HOME, ORVENDAL_SYSTEM_ROOT) name the home folder and
the folder that stands for &quot;/&quot; of a macOS disk whose preferences are edited, --host-id
(or ORVENDAL_HOST_ID) that computer&apos;s hardware UUID (or, for an older system, its 12-digit
network address). Without them the application&apos;s own
tree under $XDG_DATA_HOME/orvendal is used.
</source>
        <translation>Aufruf: orvendal [--home ORDNER] [--system-root ORDNER] [--host-id ID] [-Einstellung WERT ...] [DATEI ...]

Öffnet jede DATEI (eine Eigenschaftsliste im XML-, Binär- oder OpenStep-Format) in einem Editorfenster.
-Einstellung WERT setzt eine der Einstellungen des Programms für diesen Lauf (-DateFormatStyle 1).
--home und --system-root (oder ORVENDAL_HOME, ORVENDAL_SYSTEM_ROOT) nennen den Benutzerordner und
den Ordner, der für „/“ eines macOS-Datenträgers steht, dessen Einstellungen bearbeitet werden,
--host-id (oder ORVENDAL_HOST_ID) die Hardware-UUID dieses Computers (oder, bei einem älteren
System, seine 12-stellige Netzwerkadresse). Ohne sie verwendet das Programm seinen eigenen
Baum unter $XDG_DATA_HOME/orvendal.
</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 braucht einen Wert</translation>
    </message>
    <message>
        <source>--home given twice</source>
        <translation>--home wurde zweimal angegeben</translation>
    </message>
    <message>
        <source>--system-root given twice</source>
        <translation>--system-root wurde zweimal angegeben</translation>
    </message>
    <message>
        <source>--host-id given twice</source>
        <translation>--host-id wurde zweimal angegeben</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>unbekannte Option %1</translation>
    </message>
</context>
<context>
    <name>TRVApplicationSupport</name>
    <message>
        <source> (Build %1)</source>
        <translation> (Build %1)</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>The application has been launched from its distribution disk.</source>
        <translation>Das Programm wurde direkt von seinem Installationsmedium gestartet.</translation>
    </message>
    <message>
        <source>%1 can be used this way, but %2 may keep it quarantined and may show the License Agreement again. It is recommended to copy the application to the Mac first, e.g. into the Applications folder.</source>
        <translation>%1 kann so verwendet werden, doch %2 hält es dann möglicherweise in Quarantäne und zeigt die Lizenzvereinbarung erneut an. Es wird empfohlen, das Programm zuerst auf den Mac zu kopieren, z. B. in den Ordner „Programme“.</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Copy automatically</source>
        <translation>Automatisch kopieren</translation>
    </message>
    <message>
        <source>The copy could not be started.</source>
        <translation>Die Kopie konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>A new version is available</source>
        <translation>Eine neue Version ist verfügbar</translation>
    </message>
    <message>
        <source>The software package %1, version %2 (Build %3), is available since %4.
Click on the Connect button below to open the download web site and get detailed information.</source>
        <translation>Das Softwarepaket %1, Version %2 (Build %3), ist seit %4 verfügbar.
Klicken Sie unten auf „Verbinden“, um die Download-Website zu öffnen und ausführliche Informationen zu erhalten.</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Could not contact update site</source>
        <translation>Die Update-Website ist nicht erreichbar</translation>
    </message>
    <message>
        <source>It was not possible to contact the update server via Internet. Please check your Internet connection or retry at a later time.</source>
        <translation>Der Update-Server konnte über das Internet nicht erreicht werden. Bitte prüfen Sie Ihre Internetverbindung oder versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>This software product is up-to-date</source>
        <translation>Dieses Softwareprodukt ist auf dem neuesten Stand</translation>
    </message>
    <message>
        <source>You are already using the latest version of this software package that is available for this operating system.</source>
        <translation>Sie verwenden bereits die neueste Version dieses Softwarepakets, die für dieses Betriebssystem verfügbar ist.</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>Open web page</source>
        <translation>Webseite öffnen</translation>
    </message>
    <message>
        <source>Copyright © 2026 Veltran. All rights reserved.</source>
        <translation>Copyright © 2026 Veltran. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>windows, text, networking</source>
        <translation>Fenster, Text, Netzwerk</translation>
    </message>
    <message>
        <source>reading XML property lists</source>
        <translation>Lesen von XML-Eigenschaftslisten</translation>
    </message>
    <message>
        <source>tests only, not part of the application</source>
        <translation>nur für Tests, nicht Teil der Anwendung</translation>
    </message>
    <message>
        <source>benchmarks only, not part of the application</source>
        <translation>nur für Leistungsmessungen, nicht Teil der Anwendung</translation>
    </message>
    <message>
        <source>Orvendal is built with:</source>
        <translation>Orvendal verwendet:</translation>
    </message>
    <message>
        <source>Thank you to everyone who made them.</source>
        <translation>Vielen Dank an alle, die sie geschaffen haben.</translation>
    </message>
</context>
<context>
    <name>orv::ApplicationDelegate</name>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>&amp;Öffnen …</translation>
    </message>
    <message>
        <source>Se&amp;ttings…</source>
        <translation>&amp;Einstellungen …</translation>
    </message>
    <message>
        <source>&amp;Domain List</source>
        <translation>&amp;Domänenliste</translation>
    </message>
    <message>
        <source>Domain &amp;Inspector</source>
        <translation>Domänen-&amp;Inspektor</translation>
    </message>
    <message>
        <source>Find Preference &amp;Domain</source>
        <translation>Einstellungsdomäne &amp;suchen</translation>
    </message>
    <message>
        <source>Find in All &amp;Domains…</source>
        <translation>In &amp;allen Domänen suchen …</translation>
    </message>
    <message>
        <source>Application &amp;Group Domains</source>
        <translation>Domänen der App-&amp;Gruppen</translation>
    </message>
    <message>
        <source>&amp;Use Selection for Find</source>
        <translation>Auswahl für Suche &amp;verwenden</translation>
    </message>
    <message>
        <source>&amp;About Orvendal</source>
        <translation>&amp;Über Orvendal</translation>
    </message>
    <message>
        <source>Write to the Author…</source>
        <translation>An den Autor schreiben …</translation>
    </message>
    <message>
        <source>Orvendal on the Web</source>
        <translation>Orvendal im Web</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>It was not possible to determine the location of your private home folder.</source>
        <translation>Der Ort Ihres privaten Benutzerordners konnte nicht ermittelt werden.</translation>
    </message>
    <message>
        <source>It was not possible to create observers for preference files.</source>
        <translation>Die Überwachung der Einstellungsdateien konnte nicht eingerichtet werden.</translation>
    </message>
    <message>
        <source>Your private Application Sandbox container is missing and cannot be repaired.</source>
        <translation>Ihr privater Sandbox-Container fehlt und kann nicht repariert werden.</translation>
    </message>
    <message>
        <source>It was not possible to create observers for Application Sandbox containers.</source>
        <translation>Die Überwachung der Sandbox-Container der Programme konnte nicht eingerichtet werden.</translation>
    </message>
    <message>
        <source>An unknown internal error occurred.</source>
        <translation>Ein unbekannter interner Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <source>%1 detected a technical error in your system. Preference settings cannot be accessed.</source>
        <translation>%1 hat einen technischen Fehler in Ihrem System festgestellt. Auf die Einstellungen kann nicht zugegriffen werden.</translation>
    </message>
    <message>
        <source>The application cannot be used at the moment, because it detected the following problem while trying to get access to preference files:

%1</source>
        <translation>Das Programm kann zurzeit nicht verwendet werden, weil es beim Zugriff auf die Einstellungsdateien auf folgendes Problem gestoßen ist:

%1</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>-unknown-</source>
        <translation>-unbekannt-</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen …</translation>
    </message>
    <message>
        <source>Keyed property list</source>
        <translation>Verschlüsselte Eigenschaftsliste</translation>
    </message>
    <message>
        <source>Import keyed property list%1</source>
        <translation>Verschlüsselte Eigenschaftsliste importieren%1</translation>
    </message>
    <message>
        <source>Export keyed property list%1</source>
        <translation>Verschlüsselte Eigenschaftsliste exportieren%1</translation>
    </message>
    <message>
        <source>Export keyed property list</source>
        <translation>Verschlüsselte Eigenschaftsliste exportieren</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Import keyed property list</source>
        <translation>Verschlüsselte Eigenschaftsliste importieren</translation>
    </message>
    <message>
        <source>The file is %1.</source>
        <translation>Die Datei ist %1.</translation>
    </message>
</context>
<context>
    <name>orv::PreferencePanelController</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Dates in the editor</source>
        <translation>Datumsangaben im Editor</translation>
    </message>
    <message>
        <source>Date only</source>
        <translation>Nur Datum</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
    <message>
        <source>Offer to save files that only an administrator may change</source>
        <translation>Speichern von Dateien anbieten, die nur ein Administrator ändern darf</translation>
    </message>
    <message>
        <source>Check for updates automatically</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
</context>
</TS>
