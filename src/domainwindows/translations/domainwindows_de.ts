<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>orv::AppGroupDomainWindowController</name>
    <message>
        <source>Application Group / Domain</source>
        <translation>App-Gruppe / Domäne</translation>
    </message>
    <message>
        <source>“%1” couldn’t be removed because you don’t have permission to access it.</source>
        <translation>„%1“ konnte nicht entfernt werden, weil Sie nicht die Berechtigung für den Zugriff haben.</translation>
    </message>
    <message>
        <source>“%1” couldn’t be removed because the volume is read only.</source>
        <translation>„%1“ konnte nicht entfernt werden, weil das Volume schreibgeschützt ist.</translation>
    </message>
    <message>
        <source>“%1” couldn’t be removed (%2).</source>
        <translation>„%1“ konnte nicht entfernt werden (%2).</translation>
    </message>
    <message>
        <source>The file is in the folder “%1”.</source>
        <translation>Die Datei liegt im Ordner „%1“.</translation>
    </message>
    <message>
        <source>The preference suites selected after it were not deleted.</source>
        <translation>Die danach ausgewählten Einstellungssätze wurden nicht gelöscht.</translation>
    </message>
    <message>
        <source>No object selected.</source>
        <translation>Kein Objekt ausgewählt.</translation>
    </message>
    <message>
        <source>Multiple objects selected.</source>
        <translation>Mehrere Objekte ausgewählt.</translation>
    </message>
    <message>
        <source>Double click to open: Settings in preference suite &apos;%1&apos;, user %2, any computer, in private application group &apos;%3&apos;.</source>
        <translation>Zum Öffnen doppelklicken: Einstellungen im Einstellungssatz „%1“, Benutzer %2, alle Computer, in der privaten App-Gruppe „%3“.</translation>
    </message>
    <message>
        <source>Sandbox-protected application group &apos;%1&apos;.</source>
        <translation>Durch die Sandbox geschützte App-Gruppe „%1“.</translation>
    </message>
    <message>
        <source>&lt;%1 domains&gt;</source>
        <translation>&lt;%1 Domänen&gt;</translation>
    </message>
    <message>
        <source>Open the selected domains</source>
        <translation>Die ausgewählten Domänen öffnen</translation>
    </message>
    <message>
        <source>Open the selected domains of %1</source>
        <translation>Die ausgewählten Domänen von %1 öffnen</translation>
    </message>
    <message>
        <source>Do you really like to delete the selected preference settings?</source>
        <translation>Möchten Sie die ausgewählten Einstellungen wirklich löschen?</translation>
    </message>
    <message>
        <source>This cannot be undone. You are about to remove %1. The settings will be reset to factory default values for all applications using the affected shared application groups.</source>
        <translation>Dies kann nicht rückgängig gemacht werden. Sie sind dabei, %1 zu entfernen. Die Einstellungen werden für alle Programme, die die betroffenen gemeinsamen App-Gruppen nutzen, auf die Werkseinstellungen zurückgesetzt.</translation>
    </message>
    <message>
        <source>one preference suite</source>
        <translation>einen Einstellungssatz</translation>
    </message>
    <message>
        <source>%1 preference suites</source>
        <translation>%1 Einstellungssätze</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>its file cannot be named</source>
        <translation>der Name ihrer Datei lässt sich nicht bestimmen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete the selected domains</source>
        <translation>Die ausgewählten Domänen löschen</translation>
    </message>
    <message>
        <source>Application Group Domains</source>
        <translation>Domänen der App-Gruppen</translation>
    </message>
    <message>
        <source>Application Groups</source>
        <translation>App-Gruppen</translation>
    </message>
    <message>
        <source>Application groups and their domains</source>
        <translation>App-Gruppen und ihre Domänen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Open Selected &amp;Domains</source>
        <translation>Ausgewählte &amp;Domänen öffnen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>Sch&amp;ließen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Minimize</source>
        <translation>&amp;Minimieren</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>orv::DomainArrayController</name>
    <message>
        <source>%1 keeps its settings in its sandbox container.</source>
        <translation>%1 speichert die Einstellungen im eigenen Sandbox-Container.</translation>
    </message>
    <message>
        <source>Domain</source>
        <translation>Domäne</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Programm</translation>
    </message>
</context>
<context>
    <name>orv::DomainInspectorController</name>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>Entries</source>
        <translation>Einträge</translation>
    </message>
    <message>
        <source>all users</source>
        <translation>alle Benutzer</translation>
    </message>
    <message>
        <source>current user</source>
        <translation>aktueller Benutzer</translation>
    </message>
    <message>
        <source>all computers</source>
        <translation>alle Computer</translation>
    </message>
    <message>
        <source>this computer</source>
        <translation>dieser Computer</translation>
    </message>
    <message>
        <source>%1 — Domain Inspector</source>
        <translation>%1 — Domänen-Inspektor</translation>
    </message>
    <message>
        <source>Domain Inspector</source>
        <translation>Domänen-Inspektor</translation>
    </message>
    <message>
        <source>No file in this scope</source>
        <translation>Keine Datei in diesem Bereich</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Open the file of %1</source>
        <translation>Die Datei für %1 öffnen</translation>
    </message>
    <message>
        <source>Inspector</source>
        <translation>Inspektor</translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation>Geändert:</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Datei:</translation>
    </message>
</context>
<context>
    <name>orv::DomainWindowController</name>
    <message>
        <source>&lt;h3&gt;Why the list may be incomplete&lt;/h3&gt;&lt;p&gt;%1 lists the preference domains it finds in the preference folders of the home folder it works on: &lt;i&gt;Library/Preferences&lt;/i&gt; and its &lt;i&gt;ByHost&lt;/i&gt; folder, the preference folders in the sandbox containers under &lt;i&gt;Library/Containers&lt;/i&gt;, and the &lt;i&gt;Library/Preferences&lt;/i&gt; folder for all users. When one of these folders exists but cannot be read, the domains stored there are missing from the list, and their values are missing from the documents.&lt;/p&gt;&lt;h4&gt;On a mounted macOS disk or a copied home folder&lt;/h4&gt;&lt;p&gt;The files keep the owners and permissions they had on the Mac. Linux compares the numeric user id, which rarely matches your own, so folders that belong to the Mac&apos;s user can be closed to you. You can:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;copy the home folder (or just its &lt;i&gt;Library&lt;/i&gt;) to a place of your own and open the copy,&lt;/li&gt;&lt;li&gt;mount the disk with an option that maps the owner to your user (for example &lt;i&gt;uid=&lt;/i&gt; and &lt;i&gt;gid=&lt;/i&gt; for file systems that support them, or &lt;i&gt;bindfs&lt;/i&gt;), or&lt;/li&gt;&lt;li&gt;grant yourself read access to the folders with your file manager or &lt;i&gt;chmod&lt;/i&gt;, where you are allowed to.&lt;/li&gt;&lt;/ul&gt;&lt;h4&gt;On a Mac&lt;/h4&gt;&lt;p&gt;Sandbox containers and some preference folders are protected by the system. Give %1 &lt;i&gt;Full Disk Access&lt;/i&gt; in the &lt;i&gt;Privacy &amp;amp; Security&lt;/i&gt; settings, then start it again.&lt;/p&gt;&lt;p&gt;Nothing is written to a folder that could not be read.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Warum die Liste unvollständig sein kann&lt;/h3&gt;&lt;p&gt;%1 listet die Einstellungsdomänen auf, die es in den Einstellungsordnern des Benutzerordners findet, mit dem es arbeitet: &lt;i&gt;Library/Preferences&lt;/i&gt; und dessen Ordner &lt;i&gt;ByHost&lt;/i&gt;, die Einstellungsordner in den Sandbox-Containern unter &lt;i&gt;Library/Containers&lt;/i&gt; sowie der Ordner &lt;i&gt;Library/Preferences&lt;/i&gt; für alle Benutzer. Wenn einer dieser Ordner existiert, aber nicht gelesen werden kann, fehlen die dort gespeicherten Domänen in der Liste und ihre Werte in den Dokumenten.&lt;/p&gt;&lt;h4&gt;Auf einem eingehängten macOS-Datenträger oder in einem kopierten Benutzerordner&lt;/h4&gt;&lt;p&gt;Die Dateien behalten die Eigentümer und Zugriffsrechte, die sie auf dem Mac hatten. Linux vergleicht die numerische Benutzer-ID, die selten mit Ihrer eigenen übereinstimmt, sodass Ihnen Ordner, die dem Benutzer des Macs gehören, verschlossen sein können. Sie können:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;den Benutzerordner (oder nur dessen &lt;i&gt;Library&lt;/i&gt;) an einen eigenen Ort kopieren und die Kopie öffnen,&lt;/li&gt;&lt;li&gt;den Datenträger mit einer Option einhängen, die den Eigentümer Ihrem Benutzer zuordnet (zum Beispiel &lt;i&gt;uid=&lt;/i&gt; und &lt;i&gt;gid=&lt;/i&gt; bei Dateisystemen, die sie unterstützen, oder &lt;i&gt;bindfs&lt;/i&gt;), oder&lt;/li&gt;&lt;li&gt;sich mit Ihrem Dateimanager oder &lt;i&gt;chmod&lt;/i&gt; Lesezugriff auf die Ordner geben, soweit Sie das dürfen.&lt;/li&gt;&lt;/ul&gt;&lt;h4&gt;Auf einem Mac&lt;/h4&gt;&lt;p&gt;Sandbox-Container und einige Einstellungsordner sind vom System geschützt. Geben Sie %1 in den Einstellungen unter &lt;i&gt;Datenschutz &amp;amp; Sicherheit&lt;/i&gt; den &lt;i&gt;Festplattenvollzugriff&lt;/i&gt; und starten Sie es dann erneut.&lt;/p&gt;&lt;p&gt;In einen Ordner, der nicht gelesen werden konnte, wird nichts geschrieben.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>%1 preference domains for user %2 on computer %3</source>
        <translation>%1 Einstellungsdomänen für Benutzer %2 auf Computer %3</translation>
    </message>
    <message>
        <source>%1 of %2 available domains for user %3 on computer %4</source>
        <translation>%1 von %2 verfügbaren Domänen für Benutzer %3 auf Computer %4</translation>
    </message>
    <message>
        <source>%1. Double-click to open.</source>
        <translation>%1. Zum Öffnen doppelklicken.</translation>
    </message>
    <message>
        <source>No domain matches “%1”.</source>
        <translation>Keine Domäne passt zu „%1“.</translation>
    </message>
    <message>
        <source>&lt;%1 domains&gt;</source>
        <translation>&lt;%1 Domänen&gt;</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>%1 öffnen</translation>
    </message>
    <message>
        <source>one preference setting</source>
        <translation>eine Einstellung</translation>
    </message>
    <message>
        <source>%1 preference settings</source>
        <translation>%1 Einstellungen</translation>
    </message>
    <message>
        <source>one domain</source>
        <translation>einer Domäne</translation>
    </message>
    <message>
        <source>%1 domains</source>
        <translation>%1 Domänen</translation>
    </message>
    <message>
        <source>Do you really like to delete the selected preference domains?</source>
        <translation>Möchten Sie die ausgewählten Einstellungsdomänen wirklich löschen?</translation>
    </message>
    <message>
        <source>This cannot be undone. You are about to remove %1 in %2. The affected applications will be reset to factory default values.</source>
        <translation>Dies kann nicht rückgängig gemacht werden. Sie sind dabei, %1 in %2 zu entfernen. Die betroffenen Programme werden auf die Werkseinstellungen zurückgesetzt.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source> (could not be read: %1)</source>
        <translation> (konnte nicht gelesen werden: %1)</translation>
    </message>
    <message>
        <source> (writing it needs an administrator&apos;s authorisation, which was not given)</source>
        <translation> (zum Schreiben ist die Erlaubnis eines Administrators nötig, die nicht erteilt wurde)</translation>
    </message>
    <message>
        <source> (it could not be written)</source>
        <translation> (sie konnte nicht geschrieben werden)</translation>
    </message>
    <message>
        <source>The preference domain %1 was not deleted completely.</source>
        <translation>Die Einstellungsdomäne %1 wurde nicht vollständig gelöscht.</translation>
    </message>
    <message>
        <source>These files are unchanged:

%1</source>
        <translation>Diese Dateien sind unverändert:

%1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>%1 cannot access all files. The list may be incomplete.</source>
        <translation>%1 kann nicht auf alle Dateien zugreifen. Die Liste ist möglicherweise unvollständig.</translation>
    </message>
    <message>
        <source>New Domain</source>
        <translation>Neue Domäne</translation>
    </message>
    <message>
        <source>Make a new property list</source>
        <translation>Eine neue Eigenschaftsliste anlegen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete the selected domains</source>
        <translation>Die ausgewählten Domänen löschen</translation>
    </message>
    <message>
        <source>Get Info</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>Show the files of the selected domain</source>
        <translation>Die Dateien der ausgewählten Domäne anzeigen</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Filter the list by domain or application</source>
        <translation>Die Liste nach Domäne oder Programm filtern</translation>
    </message>
    <message>
        <source>Preference Domains</source>
        <translation>Einstellungsdomänen</translation>
    </message>
    <message>
        <source>Domains</source>
        <translation>Domänen</translation>
    </message>
    <message>
        <source>Filter by domain or application name</source>
        <translation>Nach Domäne oder Programmname filtern</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Why?</source>
        <translation>Warum?</translation>
    </message>
    <message>
        <source>What can keep files from being read, and what to do about it</source>
        <translation>Was das Lesen von Dateien verhindern kann und was Sie dagegen tun können</translation>
    </message>
    <message>
        <source>Access to Preference Files</source>
        <translation>Zugriff auf Einstellungsdateien</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Open Selected &amp;Domains</source>
        <translation>Ausgewählte &amp;Domänen öffnen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>Sch&amp;ließen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>&amp;Find Preference Domain</source>
        <translation>Einstellungsdomäne &amp;suchen</translation>
    </message>
    <message>
        <source>&amp;Domain</source>
        <translation>Do&amp;mäne</translation>
    </message>
    <message>
        <source>Get &amp;Info</source>
        <translation>&amp;Informationen</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Minimize</source>
        <translation>&amp;Minimieren</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>orv::FindResultsModel</name>
    <message>
        <source>Domain and Key</source>
        <translation>Domäne und Schlüssel</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
</context>
<context>
    <name>orv::FindWindowController</name>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>one match</source>
        <translation>ein Treffer</translation>
    </message>
    <message>
        <source>%1 matches</source>
        <translation>%1 Treffer</translation>
    </message>
    <message>
        <source>Find operation canceled. The results may not be complete.</source>
        <translation>Suche abgebrochen. Die Ergebnisse sind möglicherweise unvollständig.</translation>
    </message>
    <message>
        <source>No entries found.</source>
        <translation>Keine Einträge gefunden.</translation>
    </message>
    <message>
        <source>Found %1 entries in %2 preference domains:</source>
        <translation>%1 Einträge in %2 Einstellungsdomänen gefunden:</translation>
    </message>
    <message>
        <source>Find in All Domains</source>
        <translation>In allen Domänen suchen</translation>
    </message>
    <message>
        <source>Text to find in every domain&apos;s keys and values</source>
        <translation>Text, der in den Schlüsseln und Werten aller Domänen gesucht wird</translation>
    </message>
    <message>
        <source>Keys and Values</source>
        <translation>Schlüssel und Werte</translation>
    </message>
    <message>
        <source>Keys Only</source>
        <translation>Nur Schlüssel</translation>
    </message>
    <message>
        <source>Values Only</source>
        <translation>Nur Werte</translation>
    </message>
    <message>
        <source>Search in</source>
        <translation>Suchen in</translation>
    </message>
    <message>
        <source>Search in:</source>
        <translation>Suchen in:</translation>
    </message>
    <message>
        <source>Contains</source>
        <translation>Enthält</translation>
    </message>
    <message>
        <source>Starts With</source>
        <translation>Beginnt mit</translation>
    </message>
    <message>
        <source>Match</source>
        <translation>Übereinstimmung</translation>
    </message>
    <message>
        <source>&amp;Ignore case</source>
        <translation>&amp;Groß-/Kleinschreibung ignorieren</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>Sch&amp;ließen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Minimize</source>
        <translation>&amp;Minimieren</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>orv::TRVFileIconDropView</name>
    <message>
        <source>Drop an application here to list its preference domains.</source>
        <translation>Legen Sie hier ein Programm ab, um seine Einstellungsdomänen aufzulisten.</translation>
    </message>
    <message>
        <source>Application drop target</source>
        <translation>Ablagefläche für Programme</translation>
    </message>
</context>
</TS>
