<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>QObject</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>The Resume operation for a window was canceled because the preferences subsystem is not ready yet.</source>
        <translation>Die Wiederherstellung eines Fensters wurde abgebrochen, weil das Einstellungssystem noch nicht bereit ist.</translation>
    </message>
</context>
<context>
    <name>SessionFile</name>
    <message>
        <source>The session file “%1” is damaged.</source>
        <translation>Die Sitzungsdatei „%1“ ist beschädigt.</translation>
    </message>
    <message>
        <source>It is not a session file.</source>
        <translation>Sie ist keine Sitzungsdatei.</translation>
    </message>
    <message>
        <source>It was written by another version.</source>
        <translation>Sie wurde von einer anderen Version geschrieben.</translation>
    </message>
    <message>
        <source>Its entry count is out of range.</source>
        <translation>Ihre Anzahl an Einträgen liegt außerhalb des gültigen Bereichs.</translation>
    </message>
    <message>
        <source>It ends early or holds a value that cannot be read.</source>
        <translation>Sie endet vorzeitig oder enthält einen Wert, der nicht gelesen werden kann.</translation>
    </message>
    <message>
        <source>It holds data after its last entry.</source>
        <translation>Sie enthält Daten nach ihrem letzten Eintrag.</translation>
    </message>
</context>
<context>
    <name>orv::TRVDocument</name>
    <message>
        <source>Untitled</source>
        <translation>Ohne Titel</translation>
    </message>
    <message>
        <source>Untitled %1</source>
        <translation>Ohne Titel %1</translation>
    </message>
    <message>
        <source>The earlier version of “%1” is no longer there.</source>
        <translation>Die frühere Version von „%1“ ist nicht mehr vorhanden.</translation>
    </message>
    <message>
        <source>“%1” was not reverted: its current version could not be kept.</source>
        <translation>„%1“ wurde nicht zurückgesetzt: Die aktuelle Version konnte nicht aufbewahrt werden.</translation>
    </message>
    <message>
        <source>“%1” was not reverted because another program keeps its folder locked.</source>
        <translation>„%1“ wurde nicht zurückgesetzt, weil ein anderes Programm den Ordner gesperrt hält.</translation>
    </message>
    <message>
        <source>The draft of “%1” couldn’t be saved because its folder “%2” couldn’t be made.</source>
        <translation>Der Entwurf von „%1“ konnte nicht gespeichert werden, weil sein Ordner „%2“ nicht angelegt werden konnte.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be opened because it is %2.</source>
        <translation>Die Datei „%1“ konnte nicht geöffnet werden (%2).</translation>
    </message>
    <message>
        <source>Documents of the type “%1” can’t be read.</source>
        <translation>Dokumente vom Typ „%1“ können nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Documents of the type “%1” can’t be written.</source>
        <translation>Dokumente vom Typ „%1“ können nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be saved because it is not a regular file.</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden, weil sie keine normale Datei ist.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be saved because another program keeps its folder locked.</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden, weil ein anderes Programm ihren Ordner gesperrt hält.</translation>
    </message>
    <message>
        <source>“%1” is being saved already.</source>
        <translation>„%1“ wird bereits gespeichert.</translation>
    </message>
    <message>
        <source>The document “%1” has been changed by another application since you opened or saved it.</source>
        <translation>Das Dokument „%1“ wurde von einem anderen Programm geändert, seit Sie es geöffnet oder gespeichert haben.</translation>
    </message>
    <message>
        <source>The file was not autosaved.</source>
        <translation>Die Datei wurde nicht automatisch gespeichert.</translation>
    </message>
    <message>
        <source>If you save, the other application’s changes are lost. If you revert, your changes are lost.</source>
        <translation>Wenn Sie speichern, gehen die Änderungen des anderen Programms verloren. Wenn Sie zurücksetzen, gehen Ihre Änderungen verloren.</translation>
    </message>
    <message>
        <source>Save Anyway</source>
        <translation>Trotzdem speichern</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>“%1” can’t be saved in its own form. Do you want to save it under a new name?</source>
        <translation>„%1“ kann nicht in seinem eigenen Format gespeichert werden. Möchten Sie es unter einem neuen Namen speichern?</translation>
    </message>
    <message>
        <source>The file stays as it is.</source>
        <translation>Die Datei bleibt unverändert.</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>Speichern unter …</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Save To</source>
        <translation>Kopie speichern</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source> (converted)</source>
        <translation> (konvertiert)</translation>
    </message>
    <message>
        <source>“%1” couldn’t be saved because the file is open in another window.</source>
        <translation>„%1“ konnte nicht gespeichert werden, weil die Datei in einem anderen Fenster geöffnet ist.</translation>
    </message>
    <message>
        <source>Close the other window first, or choose another name.</source>
        <translation>Schließen Sie zuerst das andere Fenster oder wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>The file “%1” has been changed by another application.</source>
        <translation>Die Datei „%1“ wurde von einem anderen Programm geändert.</translation>
    </message>
    <message>
        <source>This window has changes that are not saved. Keep them, and saving will ask before it replaces the other application’s version; or revert to the file as it is now, and your changes are lost.</source>
        <translation>Dieses Fenster enthält Änderungen, die nicht gespeichert sind. Wenn Sie sie behalten, fragt das Speichern nach, bevor es die Version des anderen Programms ersetzt; wenn Sie auf den jetzigen Stand der Datei zurücksetzen, gehen Ihre Änderungen verloren.</translation>
    </message>
    <message>
        <source>Keep My Changes</source>
        <translation>Meine Änderungen behalten</translation>
    </message>
    <message>
        <source>Do you want to revert to the most recently saved version of “%1”?</source>
        <translation>Möchten Sie „%1“ auf die zuletzt gespeicherte Version zurücksetzen?</translation>
    </message>
    <message>
        <source>Your current changes will be lost.</source>
        <translation>Ihre aktuellen Änderungen gehen verloren.</translation>
    </message>
    <message>
        <source>Do you want to save the changes made to the document “%1”?</source>
        <translation>Möchten Sie die Änderungen am Dokument „%1“ speichern?</translation>
    </message>
    <message>
        <source>Your changes will be lost if you don’t save them.</source>
        <translation>Ihre Änderungen gehen verloren, wenn Sie sie nicht speichern.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Don’t Save</source>
        <translation>Nicht speichern</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be opened because there is no such file.</source>
        <translation>Die Datei „%1“ konnte nicht geöffnet werden, weil sie nicht existiert.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be opened because you don’t have permission to view it.</source>
        <translation>Die Datei „%1“ konnte nicht geöffnet werden, weil Sie nicht die Berechtigung haben, sie anzusehen.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be opened because it is too large.</source>
        <translation>Die Datei „%1“ konnte nicht geöffnet werden, weil sie zu groß ist.</translation>
    </message>
    <message>
        <source>“%1” couldn’t be opened because it is a folder.</source>
        <translation>„%1“ konnte nicht geöffnet werden, weil es ein Ordner ist.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be opened.</source>
        <translation>Die Datei „%1“ konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>You don’t have permission to save the file “%1”.</source>
        <translation>Sie haben nicht die Berechtigung, die Datei „%1“ zu speichern.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be saved because there isn’t enough space.</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden, weil nicht genügend Speicherplatz frei ist.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be saved because the volume is read only.</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden, weil das Volume schreibgeschützt ist.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be saved because its folder doesn’t exist.</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden, weil ihr Ordner nicht existiert.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be saved because a folder of that name exists.</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden, weil ein Ordner dieses Namens existiert.</translation>
    </message>
    <message>
        <source>The file “%1” couldn’t be saved.</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The operation was cancelled.</source>
        <translation>Der Vorgang wurde abgebrochen.</translation>
    </message>
</context>
<context>
    <name>orv::TRVDocumentController</name>
    <message>
        <source>The file “%1” couldn’t be opened because it isn’t in the correct format.</source>
        <translation>Die Datei „%1“ konnte nicht geöffnet werden, weil sie nicht das richtige Format hat.</translation>
    </message>
    <message>
        <source>Files of the type “%1” can’t be opened.</source>
        <translation>Dateien vom Typ „%1“ können nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Documents of the type “%1” can’t be made.</source>
        <translation>Dokumente vom Typ „%1“ können nicht erstellt werden.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Sie ist keine normale Datei.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>orv::TRVPropertyListDocument</name>
    <message>
        <source>XML Property List</source>
        <translation>XML-Eigenschaftsliste</translation>
    </message>
    <message>
        <source>Binary Property List</source>
        <translation>Binäre Eigenschaftsliste</translation>
    </message>
    <message>
        <source>OpenStep Property List</source>
        <translation>OpenStep-Eigenschaftsliste</translation>
    </message>
    <message>
        <source>Property List</source>
        <translation>Eigenschaftsliste</translation>
    </message>
    <message>
        <source>The property list file could not be read.</source>
        <translation>Die Eigenschaftslistendatei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The property list could not be read.</source>
        <translation>Die Eigenschaftsliste konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>It was not possible to read or decode the data from file. The detailed error is description is: %1</source>
        <translation>Die Daten der Datei konnten nicht gelesen oder decodiert werden. Die genaue Fehlerbeschreibung lautet: %1</translation>
    </message>
    <message>
        <source>The property list file contains undocumented features.</source>
        <translation>Die Eigenschaftslistendatei enthält undokumentierte Merkmale.</translation>
    </message>
    <message>
        <source>The property list contains at least one object of an unexpected class.</source>
        <translation>Die Eigenschaftsliste enthält mindestens ein Objekt einer unerwarteten Klasse.</translation>
    </message>
    <message>
        <source>Although the structure of the property list file appears to be correct, the file contains objects of an unexpected class not documented by Apple. It is not possible to interpret the contents of this file without data loss.</source>
        <translation>Die Struktur der Eigenschaftslistendatei scheint zwar korrekt zu sein, doch die Datei enthält Objekte einer unerwarteten, von Apple nicht dokumentierten Klasse. Der Inhalt dieser Datei lässt sich nicht ohne Datenverlust interpretieren.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; could not be opened because it contains data in macOS archive format mistakenly labeled as property list. This document is a readable substitute.</source>
        <translation>Die Datei „%1“ konnte nicht geöffnet werden, weil sie Daten im macOS-Archivformat enthält, die fälschlich als Eigenschaftsliste gekennzeichnet sind. Dieses Dokument ist ein lesbarer Ersatz.</translation>
    </message>
    <message>
        <source>The property list file &apos;%1&apos; could not be opened because it contains unknown value types. This document is a readable substitute.</source>
        <translation>Die Eigenschaftslistendatei „%1“ konnte nicht geöffnet werden, weil sie unbekannte Werttypen enthält. Dieses Dokument ist ein lesbarer Ersatz.</translation>
    </message>
    <message>
        <source>A new property list was created where all proprietary values of the original file have been replaced by strings with text descriptions. This document cannot be used to replace the original file.</source>
        <translation>Es wurde eine neue Eigenschaftsliste erstellt, in der alle proprietären Werte der Originaldatei durch Texte mit ihrer Beschreibung ersetzt sind. Mit diesem Dokument kann die Originaldatei nicht ersetzt werden.</translation>
    </message>
    <message>
        <source>The property list file could not be created.</source>
        <translation>Die Eigenschaftslistendatei konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The property list could not be created.</source>
        <translation>Die Eigenschaftsliste konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>There was an internal error when collecting the data for the property list. The detailed error is description is: %1</source>
        <translation>Beim Zusammenstellen der Daten für die Eigenschaftsliste ist ein interner Fehler aufgetreten. Die genaue Fehlerbeschreibung lautet: %1</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 und %n weitere</numerusform>
            <numerusform>%1 und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>Some characters of “%1” cannot be saved in an XML property list and were left out.</source>
        <translation>Einige Zeichen von „%1“ können nicht in einer XML-Eigenschaftsliste gespeichert werden und wurden weggelassen.</translation>
    </message>
    <message>
        <source>XML cannot carry control characters other than tab, line feed and carriage return, nor U+FFFE and U+FFFF. They were left out of the text at %1. Save as a binary property list to keep them. This notice is not shown again for this document.</source>
        <translation>XML kann außer Tabulator, Zeilenvorschub und Wagenrücklauf keine Steuerzeichen aufnehmen, ebenso wenig U+FFFE und U+FFFF. Sie wurden im Text bei %1 weggelassen. Speichern Sie als binäre Eigenschaftsliste, um sie zu behalten. Dieser Hinweis wird für dieses Dokument nicht erneut angezeigt.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>You don&apos;t have permission to save the file at the chosen location. Do you like to convert this document to a version capable of overriding this restriction when providing administrator credentials?</source>
        <translation>Sie haben nicht die Berechtigung, die Datei am gewählten Ort zu speichern. Möchten Sie dieses Dokument in eine Version umwandeln, die diese Einschränkung mit den Zugangsdaten eines Administrators umgehen kann?</translation>
    </message>
    <message>
        <source>Choosing &apos;yes&apos; will convert the document to a non-autosaving copy. You&apos;ll have to save changes manually, the document won&apos;t be updated live, and it won&apos;t be possible to return to old versions of the file after you have saved it. However, when providing administrator credentials, the file can be saved to locations protected by permission settings.</source>
        <translation>Wenn Sie „Ja“ wählen, wird das Dokument in eine Kopie ohne automatisches Speichern umgewandelt. Sie müssen Änderungen dann selbst speichern, das Dokument wird nicht laufend aktualisiert, und nach dem Speichern können Sie nicht zu älteren Versionen der Datei zurückkehren. Dafür kann die Datei mit den Zugangsdaten eines Administrators auch an Orten gespeichert werden, die durch Zugriffsrechte geschützt sind.</translation>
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
        <source>“%1” is an OpenStep property list, which can’t be written. Do you want to save it as an XML property list under a new name?</source>
        <translation>„%1“ ist eine OpenStep-Eigenschaftsliste, die nicht geschrieben werden kann. Möchten Sie sie als XML-Eigenschaftsliste unter einem neuen Namen speichern?</translation>
    </message>
    <message>
        <source>The OpenStep file stays as it is. Comments of the OpenStep file are not kept in the XML file.</source>
        <translation>Die OpenStep-Datei bleibt unverändert. Kommentare der OpenStep-Datei werden nicht in die XML-Datei übernommen.</translation>
    </message>
    <message>
        <source>Save as XML…</source>
        <translation>Als XML speichern …</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>Binär</translation>
    </message>
    <message>
        <source>OpenStep</source>
        <translation>OpenStep</translation>
    </message>
    <message>
        <source>XML</source>
        <translation>XML</translation>
    </message>
    <message>
        <source>You cannot make changes to this file. Do you like to reopen it in a mode which allows you to override permission settings as administrative user?</source>
        <translation>Sie können an dieser Datei keine Änderungen vornehmen. Möchten Sie sie in einem Modus erneut öffnen, in dem Sie als Administrator die Zugriffsrechte umgehen können?</translation>
    </message>
    <message>
        <source>When you provide administrator credentials, the application could try to override permission settings. In this special mode of operation, you&apos;ll have to save changes manually, however. The document won&apos;t be updated live and it won&apos;t be possible to return to old versions of the file after you have saved it.</source>
        <translation>Wenn Sie die Zugangsdaten eines Administrators angeben, kann das Programm versuchen, die Zugriffsrechte zu umgehen. In dieser besonderen Betriebsart müssen Sie Änderungen allerdings selbst speichern. Das Dokument wird nicht laufend aktualisiert, und nach dem Speichern können Sie nicht zu älteren Versionen der Datei zurückkehren.</translation>
    </message>
    <message>
        <source>Create new property list</source>
        <translation>Neue Eigenschaftsliste erstellen</translation>
    </message>
    <message>
        <source>Remove entire property list</source>
        <translation>Gesamte Eigenschaftsliste entfernen</translation>
    </message>
    <message>
        <source>Add new entry</source>
        <translation>Neuen Eintrag hinzufügen</translation>
    </message>
    <message>
        <source>Remove entry</source>
        <translation>Eintrag entfernen</translation>
    </message>
    <message>
        <source>Edit entry</source>
        <translation>Eintrag bearbeiten</translation>
    </message>
</context>
<context>
    <name>orv::TRVPropertyListNoASIPDocument</name>
    <message>
        <source>The protected document could not be saved successfully.</source>
        <translation>Das geschützte Dokument konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The write operation on the protected file failed.</source>
        <translation>Das Schreiben der geschützten Datei ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Please verify that the destination folder is capable of supporting write operations and that you are providing administrator credentials which allow you to override permission settings.</source>
        <translation>Bitte prüfen Sie, ob in den Zielordner geschrieben werden kann und ob Sie die Zugangsdaten eines Administrators angeben, mit denen sich die Zugriffsrechte umgehen lassen.</translation>
    </message>
</context>
</TS>
