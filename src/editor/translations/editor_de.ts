<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>PropertyListDragData</name>
    <message>
        <source>An entry could not be prepared for dragging.</source>
        <translation>Ein Eintrag konnte nicht zum Ziehen vorbereitet werden.</translation>
    </message>
    <message>
        <source>The dragged data is empty.</source>
        <translation>Die gezogenen Daten sind leer.</translation>
    </message>
    <message>
        <source>The dragged data is not a list of entries.</source>
        <translation>Die gezogenen Daten sind keine Liste von Einträgen.</translation>
    </message>
    <message>
        <source>The dragged data holds something that is no entry.</source>
        <translation>Die gezogenen Daten enthalten etwas, das kein Eintrag ist.</translation>
    </message>
    <message>
        <source>The dragged data holds an entry that cannot be read.</source>
        <translation>Die gezogenen Daten enthalten einen Eintrag, der nicht gelesen werden kann.</translation>
    </message>
</context>
<context>
    <name>ValueFormatting</name>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Array</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>Dictionary</source>
        <translation>Dictionary</translation>
    </message>
    <message>
        <source>Boolean</source>
        <translation>Boolesch</translation>
    </message>
    <message>
        <source>String</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Integer</source>
        <translation>Ganzzahl</translation>
    </message>
    <message>
        <source>Real</source>
        <translation>Kommazahl</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Daten</translation>
    </message>
</context>
<context>
    <name>orv::TRVMultiDeletionSheetController</name>
    <message>
        <source>Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Delete Several Entries</source>
        <translation>Mehrere Einträge löschen</translation>
    </message>
    <message>
        <source>Select the entries to delete from:</source>
        <translation>Zu löschende Einträge auswählen aus:</translation>
    </message>
    <message>
        <source>Ctrl-click or Shift-click to select several entries.</source>
        <translation>Mit Strg-Klick oder Umschalt-Klick wählen Sie mehrere Einträge aus.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>orv::TRVPrefSearchPathSheetController</name>
    <message>
        <source>Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Folgen</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>%1 öffnen</translation>
    </message>
    <message>
        <source>Search Path</source>
        <translation>Suchpfad</translation>
    </message>
    <message>
        <source>Copy to Preferences…</source>
        <translation>In Einstellungen kopieren …</translation>
    </message>
    <message>
        <source>Copy the selected entry into the file shown in the window, to override the value found at its place in the search path</source>
        <translation>Den ausgewählten Eintrag in die im Fenster gezeigte Datei kopieren, um den an seiner Stelle im Suchpfad gefundenen Wert zu überschreiben</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Effective preference settings for %1</source>
        <translation>Wirksame Einstellungen für %1</translation>
    </message>
    <message>
        <source>Effective preference settings for domain %1</source>
        <translation>Wirksame Einstellungen für die Domäne %1</translation>
    </message>
    <message>
        <source>Snapshot taken at %1.</source>
        <translation>Momentaufnahme von %1.</translation>
    </message>
    <message>
        <source>Entries in bold come from the file shown in the window (%1).</source>
        <translation>Fett gedruckte Einträge stammen aus der im Fenster gezeigten Datei (%1).</translation>
    </message>
    <message>
        <source>The file shown in the window is not part of this search path.</source>
        <translation>Die im Fenster gezeigte Datei gehört nicht zu diesem Suchpfad.</translation>
    </message>
    <message>
        <source>Do you really like to replace the current value for &apos;%1&apos; in preferences?</source>
        <translation>Möchten Sie den aktuellen Wert für „%1“ in den Einstellungen wirklich ersetzen?</translation>
    </message>
    <message>
        <source>You will lose the current value.</source>
        <translation>Der aktuelle Wert geht dabei verloren.</translation>
    </message>
    <message>
        <source>Do you like to copy the entry for &apos;%1&apos; to preferences?</source>
        <translation>Möchten Sie den Eintrag für „%1“ in die Einstellungen kopieren?</translation>
    </message>
    <message>
        <source>The copied entry can be used to override the value at the selected location in the domain search path.</source>
        <translation>Mit dem kopierten Eintrag lässt sich der Wert an der ausgewählten Stelle im Suchpfad der Domäne überschreiben.</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
</context>
<context>
    <name>orv::TRVPropertyListItemModel</name>
    <message>
        <source>Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Managed</source>
        <translation>Verwaltet</translation>
    </message>
    <message>
        <source>The text “%1” is not a date.</source>
        <translation>Der Text „%1“ ist kein Datum.</translation>
    </message>
    <message>
        <source>The text “%1” is not a number.</source>
        <translation>Der Text „%1“ ist keine Zahl.</translation>
    </message>
    <message>
        <source>The text “%1” is not an integer. Type a whole number in decimal digits, with an optional sign, from -9223372036854775808 to 18446744073709551615, or in hexadecimal after 0x.</source>
        <translation>Der Text „%1“ ist keine ganze Zahl. Geben Sie eine ganze Zahl aus Dezimalziffern mit optionalem Vorzeichen zwischen -9223372036854775808 und 18446744073709551615 ein oder eine hexadezimale nach 0x.</translation>
    </message>
</context>
<context>
    <name>orv::TRVPropertyListWindowController</name>
    <message>
        <source>Document Order</source>
        <translation>Dokumentreihenfolge</translation>
    </message>
    <message>
        <source>Sorted by Column</source>
        <translation>Nach Spalte sortiert</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Zuletzt &amp;geöffnet</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>Sch&amp;ließen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation>Speichern &amp;unter …</translation>
    </message>
    <message>
        <source>Revert to Saved</source>
        <translation>Auf gespeicherte Version zurücksetzen</translation>
    </message>
    <message>
        <source>Revert &amp;To</source>
        <translation>&amp;Zurücksetzen auf</translation>
    </message>
    <message>
        <source>Last Opened</source>
        <translation>Zuletzt geöffnete Version</translation>
    </message>
    <message>
        <source>Last Saved</source>
        <translation>Zuletzt gespeicherte Version</translation>
    </message>
    <message>
        <source>Before Last Revert</source>
        <translation>Vor dem letzten Zurücksetzen</translation>
    </message>
    <message>
        <source>Reload from File</source>
        <translation>Aus Datei neu laden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Add Item</source>
        <translation>Eintrag hinzufügen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>&amp;Ausschneiden</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>E&amp;infügen</translation>
    </message>
    <message>
        <source>Delete Several Entries…</source>
        <translation>Mehrere Einträge löschen …</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>&amp;Find…</source>
        <translation>&amp;Suchen …</translation>
    </message>
    <message>
        <source>Find &amp;Next</source>
        <translation>&amp;Weitersuchen</translation>
    </message>
    <message>
        <source>Find &amp;Previous</source>
        <translation>&amp;Rückwärts suchen</translation>
    </message>
    <message>
        <source>&amp;Use Selection for Find</source>
        <translation>Auswahl für Suche &amp;verwenden</translation>
    </message>
    <message>
        <source>E&amp;ntry</source>
        <translation>&amp;Eintrag</translation>
    </message>
    <message>
        <source>Sort by Keys</source>
        <translation>Nach Schlüsseln sortieren</translation>
    </message>
    <message>
        <source>Fully Expand Entry</source>
        <translation>Eintrag vollständig aufklappen</translation>
    </message>
    <message>
        <source>Center Selection</source>
        <translation>Auswahl zentrieren</translation>
    </message>
    <message>
        <source>Launch Application</source>
        <translation>Programm starten</translation>
    </message>
    <message>
        <source>Open Powerbox Preferences</source>
        <translation>Powerbox-Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Export Data…</source>
        <translation>Daten exportieren …</translation>
    </message>
    <message>
        <source>Show Search Path…</source>
        <translation>Suchpfad anzeigen …</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Fully Collapse Entry</source>
        <translation>Eintrag vollständig zuklappen</translation>
    </message>
    <message>
        <source>%1 property list</source>
        <translation>%1-Eigenschaftsliste</translation>
    </message>
    <message>
        <source>Saved as XML or binary under a new name; this form cannot be written.</source>
        <translation>Wird unter neuem Namen als XML oder binär gespeichert; dieses Format kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Clear Menu</source>
        <translation>Menü leeren</translation>
    </message>
    <message>
        <source>&amp;Minimize</source>
        <translation>&amp;Minimieren</translation>
    </message>
    <message>
        <source>container %1</source>
        <translation>Container %1</translation>
    </message>
    <message>
        <source>all users</source>
        <translation>alle Benutzer</translation>
    </message>
    <message>
        <source>this computer</source>
        <translation>dieser Computer</translation>
    </message>
    <message>
        <source>user %1</source>
        <translation>Benutzer %1</translation>
    </message>
    <message>
        <source>any computer</source>
        <translation>alle Computer</translation>
    </message>
    <message>
        <source>computer %1</source>
        <translation>Computer %1</translation>
    </message>
    <message>
        <source>Preference settings for application %1, %2, %3.</source>
        <translation>Einstellungen des Programms %1, %2, %3.</translation>
    </message>
    <message>
        <source>Preference domain %1, %2, %3.</source>
        <translation>Einstellungsdomäne %1, %2, %3.</translation>
    </message>
    <message>
        <source>Usable as preference file.</source>
        <translation>Als Einstellungsdatei verwendbar.</translation>
    </message>
    <message>
        <source>Not usable as preference file.</source>
        <translation>Nicht als Einstellungsdatei verwendbar.</translation>
    </message>
    <message>
        <source>Add Child</source>
        <translation>Untereintrag hinzufügen</translation>
    </message>
    <message>
        <source>Remove Item</source>
        <translation>Eintrag entfernen</translation>
    </message>
    <message>
        <source>Powerbox</source>
        <translation>Powerbox</translation>
    </message>
    <message>
        <source>Launch</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Delete Entries</source>
        <translation>Einträge löschen</translation>
    </message>
    <message>
        <source>Export Data</source>
        <translation>Daten exportieren</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>The entries cannot be dropped there: they would be nested more than %1 levels deep.</source>
        <translation>Die Einträge können dort nicht abgelegt werden: Sie wären tiefer als %1 Ebenen verschachtelt.</translation>
    </message>
    <message>
        <source>Copy entries</source>
        <translation>Einträge kopieren</translation>
    </message>
    <message>
        <source>Move entries</source>
        <translation>Einträge verschieben</translation>
    </message>
    <message>
        <source>Entries cannot be dropped while the list is sorted by a column.
Choose “Document Order” to arrange them by dragging.</source>
        <translation>Einträge können nicht abgelegt werden, solange die Liste nach einer Spalte sortiert ist.
Wählen Sie „Dokumentreihenfolge“, um sie durch Ziehen anzuordnen.</translation>
    </message>
</context>
<context>
    <name>orv::TRVTextFinder</name>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Find Previous</source>
        <translation>Rückwärts suchen</translation>
    </message>
    <message>
        <source>Find Next</source>
        <translation>Weitersuchen</translation>
    </message>
    <message>
        <source>Ignore Case</source>
        <translation>Groß-/Kleinschreibung ignorieren</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
</context>
</TS>
