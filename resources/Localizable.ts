<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English texts of the main string table, for every key the program looks up. Most keys
     are the English sentences; some are codes ("Older Than %@ Format") and read differently. -->
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Localizable</name>
    <message>
        <source>%@ by %@</source>
        <translation>%@ by %@</translation>
    </message>
    <message>
        <source>%@. </source>
        <translation>%@. </translation>
    </message>
    <message>
        <source>%d Day</source>
        <translation>%d day</translation>
    </message>
    <message>
        <source>%d Days</source>
        <translation>%d days</translation>
    </message>
    <message>
        <source>%d Month</source>
        <translation>%d month</translation>
    </message>
    <message>
        <source>%d Months</source>
        <translation>%d months</translation>
    </message>
    <message>
        <source>%d Week</source>
        <translation>%d week</translation>
    </message>
    <message>
        <source>%d Weeks</source>
        <translation>%d weeks</translation>
    </message>
    <message>
        <source>%d attempt. </source>
        <translation>%d attempt. </translation>
    </message>
    <message>
        <source>%d attempts. </source>
        <translation>%d attempts. </translation>
    </message>
    <message>
        <source>%d audio</source>
        <translation>%d audio</translation>
    </message>
    <message>
        <source>%d choices with images. </source>
        <translation>%d choices with images. </translation>
    </message>
    <message>
        <source>%d choices. </source>
        <translation>%d choices. </translation>
    </message>
    <message>
        <source>%d delayed choices with images. </source>
        <translation>%d delayed choices with images. </translation>
    </message>
    <message>
        <source>%d delayed choices. </source>
        <translation>%d delayed choices. </translation>
    </message>
    <message>
        <source>%d image</source>
        <translation>%d image</translation>
    </message>
    <message>
        <source>%d images</source>
        <translation>%d images</translation>
    </message>
    <message>
        <source>%d most difficult words</source>
        <translation>%d most difficult words</translation>
    </message>
    <message>
        <source>%d of %d word to test</source>
        <translation>%d of %d word to test</translation>
    </message>
    <message>
        <source>%d of %d words to test</source>
        <translation>%d of %d words to test</translation>
    </message>
    <message>
        <source>%d page selected</source>
        <translation>%d page selected</translation>
    </message>
    <message>
        <source>%d pages selected</source>
        <translation>%d pages selected</translation>
    </message>
    <message>
        <source>%d random words</source>
        <translation>%d random words</translation>
    </message>
    <message>
        <source>%d word</source>
        <translation>%d word</translation>
    </message>
    <message>
        <source>%d word to test</source>
        <translation>%d word to test</translation>
    </message>
    <message>
        <source>%d words</source>
        <translation>%d words</translation>
    </message>
    <message>
        <source>%d words selected for slideshow</source>
        <translation>%d words selected for slideshow</translation>
    </message>
    <message>
        <source>%d words to test</source>
        <translation>%d words to test</translation>
    </message>
    <message>
        <source>%ld Day</source>
        <translation>%ld day</translation>
    </message>
    <message>
        <source>%ld Days</source>
        <translation>%ld days</translation>
    </message>
    <message>
        <source>%ld Month</source>
        <translation>%ld month</translation>
    </message>
    <message>
        <source>%ld Months</source>
        <translation>%ld months</translation>
    </message>
    <message>
        <source>%ld Week</source>
        <translation>%ld week</translation>
    </message>
    <message>
        <source>%ld Weeks</source>
        <translation>%ld weeks</translation>
    </message>
    <message>
        <source>%ld attempt. </source>
        <translation>%ld attempt. </translation>
    </message>
    <message>
        <source>%ld attempts. </source>
        <translation>%ld attempts. </translation>
    </message>
    <message>
        <source>%ld choices with images. </source>
        <translation>%ld choices with images. </translation>
    </message>
    <message>
        <source>%ld choices. </source>
        <translation>%ld choices. </translation>
    </message>
    <message>
        <source>%ld delayed choices with images. </source>
        <translation>%ld delayed choices with images. </translation>
    </message>
    <message>
        <source>%ld delayed choices. </source>
        <translation>%ld delayed choices. </translation>
    </message>
    <message>
        <source>%ld most difficult words</source>
        <translation>%ld most difficult words</translation>
    </message>
    <message>
        <source>%ld random words</source>
        <translation>%ld random words</translation>
    </message>
    <message>
        <source>1 word selected for slideshow</source>
        <translation>1 word selected for slideshow</translation>
    </message>
    <message>
        <source>Another copy of Glossmere (process %d) is using your library. Switch to that window, or quit it and start Glossmere again.</source>
        <translation>Another copy of Glossmere (process %d) is using your library. Switch to that window, or quit it and start Glossmere again.</translation>
    </message>
    <message>
        <source>Auto Size All Columns</source>
        <translation>Auto Size All Columns</translation>
    </message>
    <message>
        <source>Auto Size Column</source>
        <translation>Auto Size Column</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Comments displayed after answer. </source>
        <translation>Comments displayed after answer. </translation>
    </message>
    <message>
        <source>Comments displayed with %@. </source>
        <translation>Comments displayed with %@. </translation>
    </message>
    <message>
        <source>Comments displayed with question. </source>
        <translation>Comments displayed with question. </translation>
    </message>
    <message>
        <source>Comments not displayed. </source>
        <translation>Comments not displayed. </translation>
    </message>
    <message>
        <source>Confirm Deletion</source>
        <translation>Confirm Deletion</translation>
    </message>
    <message>
        <source>Continuous mode. </source>
        <translation>Continuous mode. </translation>
    </message>
    <message>
        <source>Copy of %@</source>
        <translation>Copy of %@</translation>
    </message>
    <message>
        <source>Copy of %@ #%i</source>
        <translation>Copy of %@ #%i</translation>
    </message>
    <message>
        <source>Could not create a new document</source>
        <translation>Could not create a new document</translation>
    </message>
    <message>
        <source>Default Target Language</source>
        <translation>Target Language</translation>
    </message>
    <message>
        <source>Delete Column Contents</source>
        <translation>Delete Column Contents</translation>
    </message>
    <message>
        <source>Display with %@</source>
        <translation>Display with %@</translation>
    </message>
    <message>
        <source>Example Source</source>
        <translation>Example Source</translation>
    </message>
    <message>
        <source>Example Target</source>
        <translation>Example Target</translation>
    </message>
    <message>
        <source>Glossmere</source>
        <translation>Glossmere</translation>
    </message>
    <message>
        <source>Glossmere can move the damaged file aside, where it is kept as it is, and start with a new, empty library.</source>
        <translation>Glossmere can move the damaged file aside, where it is kept as it is, and start with a new, empty library.</translation>
    </message>
    <message>
        <source>Glossmere is already open.</source>
        <translation>Glossmere is already open.</translation>
    </message>
    <message>
        <source>If you quit anyway, the changes since the last save are lost.</source>
        <translation>If you quit anyway, the changes since the last save are lost.</translation>
    </message>
    <message>
        <source>In %i days</source>
        <translation>In %i days</translation>
    </message>
    <message>
        <source>In %i hours</source>
        <translation>In %i hours</translation>
    </message>
    <message>
        <source>In %i min.</source>
        <translation>In %i min.</translation>
    </message>
    <message>
        <source>In %i weeks</source>
        <translation>In %i weeks</translation>
    </message>
    <message>
        <source>In one day</source>
        <translation>In one day</translation>
    </message>
    <message>
        <source>In one hour</source>
        <translation>In one hour</translation>
    </message>
    <message>
        <source>In one min.</source>
        <translation>In one min.</translation>
    </message>
    <message>
        <source>In one week</source>
        <translation>In one week</translation>
    </message>
    <message>
        <source>Label 1 Default Title</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Label 2 Default Title</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Label 3 Default Title</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Label 4 Default Title</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Label 5 Default Title</source>
        <translation>Dark Green</translation>
    </message>
    <message>
        <source>Label 6 Default Title</source>
        <translation>Light Blue</translation>
    </message>
    <message>
        <source>Label 7 Default Title</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Label 8 Default Title</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>Label 9 Default Title</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>Learn Cards</source>
        <translation>Learn Cards</translation>
    </message>
    <message>
        <source>Limit Both %@ and %@</source>
        <translation>%@ and %@</translation>
    </message>
    <message>
        <source>Lowercase language in sentence</source>
        <translation>0</translation>
    </message>
    <message>
        <source>Movie Play Fullscreen Item Title</source>
        <translation>Play Full Size</translation>
    </message>
    <message>
        <source>Multiple Choice</source>
        <translation>Multiple Choice</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>New Page</source>
        <translation>New Page</translation>
    </message>
    <message>
        <source>Flagged Words Title</source>
        <translation>Flagged Words</translation>
    </message>
    <message>
        <source>None Label Title</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Normal mode. </source>
        <translation>Normal mode. </translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Older Than %@ Format</source>
        <translation>older than %@</translation>
    </message>
    <message>
        <source>Questions %ld%% in Language %@, %ld%% in Language %@.</source>
        <translation>Questions %ld%% in Language %@, %ld%% in Language %@.</translation>
    </message>
    <message>
        <source>Questions both in Language %@ and in Language %@.</source>
        <translation>Questions both in Language %@ and in Language %@.</translation>
    </message>
    <message>
        <source>Questions in Language %@. Answers in Language %@.</source>
        <translation>Questions in Language %@. Answers in Language %@.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Quit Anyway</source>
        <translation>Quit Anyway</translation>
    </message>
    <message>
        <source>Result Correct Title</source>
        <translation>Correct</translation>
    </message>
    <message>
        <source>Result Ignored Title</source>
        <translation>Not asked</translation>
    </message>
    <message>
        <source>Result Wrong 3+ Title</source>
        <translation>Wrong 3+ times</translation>
    </message>
    <message>
        <source>Result Wrong Once Title</source>
        <translation>Wrong once</translation>
    </message>
    <message>
        <source>Result Wrong Title</source>
        <translation>Wrong</translation>
    </message>
    <message>
        <source>Result Wrong Twice Title</source>
        <translation>Wrong twice</translation>
    </message>
    <message>
        <source>Set…</source>
        <translation>Set…</translation>
    </message>
    <message>
        <source>Slideshow</source>
        <translation>Slideshow</translation>
    </message>
    <message>
        <source>Slideshow of unknown vocabulary</source>
        <translation>Slideshow of unknown vocabulary</translation>
    </message>
    <message>
        <source>Start Speaking</source>
        <translation>Start Speaking</translation>
    </message>
    <message>
        <source>Start with a New Library</source>
        <translation>Start with a New Library</translation>
    </message>
    <message>
        <source>Stop Speaking</source>
        <translation>Stop Speaking</translation>
    </message>
    <message>
        <source>Test only:</source>
        <translation>Test only:</translation>
    </message>
    <message>
        <source>Timer duration: %@. </source>
        <translation>Timer duration: %@. </translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Try Again</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Unnamed Label %d</source>
        <translation>Label %d</translation>
    </message>
    <message>
        <source>Until learned. </source>
        <translation>Until learned. </translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>Written</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>Your library could not be opened.</source>
        <translation>Your library could not be opened.</translation>
    </message>
    <message>
        <source>Your library could not be saved.</source>
        <translation>Your library could not be saved.</translation>
    </message>
    <message>
        <source>only words needed to be reviewed</source>
        <translation>only words needed to be reviewed</translation>
    </message>
    <message>
        <source>pages: %@ and words: %@</source>
        <translation>pages: %@ and words: %@</translation>
    </message>
</context>
</TS>
