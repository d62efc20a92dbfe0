<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English texts of the main string table, for every key the program looks up. Most keys
     are the English sentences; some are codes ("Older Than %@ Format") and read differently. -->
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Localizable</name>
    <message>
        <source>Serve Library to Companion Devices</source>
        <translation>Serve Library to Companion Devices</translation>
    </message>
    <message>
        <source>The file is not damaged: another program is using it, or it cannot be read or written here. Close that program or give the file back its rights, then start Glossmere again.</source>
        <translation>The file is not damaged: another program is using it, or it cannot be read or written here. Close that program or give the file back its rights, then start Glossmere again.</translation>
    </message>
    <message>
        <source>Wifi: No Connection!</source>
        <translation>Wi-Fi: No Connection!</translation>
    </message>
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
        <source>%ld words</source>
        <translation>%ld words</translation>
    </message>
    <message>
        <source>%ld word</source>
        <translation>%ld word</translation>
    </message>
    <message>
        <source>No word</source>
        <translation>No word</translation>
    </message>
    <message>
        <source>Really delete %ld words?</source>
        <translation>Really delete %ld words?</translation>
    </message>
    <message>
        <source>Really delete %ld word?</source>
        <translation>Really delete %ld word?</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Unanswered</source>
        <translation>Unanswered</translation>
    </message>
    <message>
        <source>Answered</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>Recently answered</source>
        <translation>Recently answered</translation>
    </message>
    <message>
        <source>Doubles</source>
        <translation>Doubles</translation>
    </message>
    <message>
        <source>Mark Column Name</source>
        <translation>Flag</translation>
    </message>
    <message>
        <source>Unflag</source>
        <translation>Unflag</translation>
    </message>
    <message>
        <source>Reset Counters</source>
        <translation>Reset Counters</translation>
    </message>
    <message>
        <source>Remove Accents</source>
        <translation>Remove Accents</translation>
    </message>
    <message>
        <source>Reveal Words in Pages Menu Item Title</source>
        <translation>Reveal in Pages</translation>
    </message>
    <message>
        <source>Show image fullscreen</source>
        <translation>Show Image Full Screen</translation>
    </message>
    <message>
        <source>Remove image</source>
        <translation>Remove Image</translation>
    </message>
    <message>
        <source>Increase Difficulty</source>
        <translation>Increase Difficulty</translation>
    </message>
    <message>
        <source>Decrease Difficulty</source>
        <translation>Decrease Difficulty</translation>
    </message>
    <message>
        <source>Reset Difficulty</source>
        <translation>Reset Difficulty</translation>
    </message>
    <message>
        <source>Flag Selected Words</source>
        <translation>Flag Selected Words</translation>
    </message>
    <message>
        <source>Unflag Selected Words</source>
        <translation>Unflag Selected Words</translation>
    </message>
    <message>
        <source>Set Label</source>
        <translation>Set Label</translation>
    </message>
    <message>
        <source>Swap Texts</source>
        <translation>Swap Texts</translation>
    </message>
    <message>
        <source>Swap %@ and %@</source>
        <translation>Swap %@ and %@</translation>
    </message>
    <message>
        <source>Comment Column Identifier</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Start speaking in %@</source>
        <translation>Start Speaking in %@</translation>
    </message>
    <message>
        <source>Record Sound for Language %@</source>
        <translation>Record Sound for %@</translation>
    </message>
    <message>
        <source>Play Sound for Language %@</source>
        <translation>Play Sound for %@</translation>
    </message>
    <message>
        <source>Words</source>
        <translation>Words</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Copy Words</source>
        <translation>Copy Words</translation>
    </message>
    <message>
        <source>Move Words</source>
        <translation>Move Words</translation>
    </message>
    <message>
        <source>Set Picture</source>
        <translation>Set Picture</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Search Sources</source>
        <translation>Search in Sources</translation>
    </message>
    <message>
        <source>Search Targets</source>
        <translation>Search in Targets</translation>
    </message>
    <message>
        <source>Search Comments</source>
        <translation>Search in Comments</translation>
    </message>
    <message>
        <source>Source Column Title</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Target Column Title</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>Number Column Title</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Comment Column Title</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Image Column Title</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Difficulty Column Title</source>
        <translation>Difficulty</translation>
    </message>
    <message>
        <source>LastAnswered Column Title</source>
        <translation>Last Answered</translation>
    </message>
    <message>
        <source>NextReview Column Title</source>
        <translation>Next Review</translation>
    </message>
    <message>
        <source>Image Column Has Image</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>View Options Title</source>
        <translation>View Options</translation>
    </message>
    <message>
        <source>View Options Message</source>
        <translation>Show these columns in the word list:</translation>
    </message>
    <message>
        <source>View Options Menu Item</source>
        <translation>View Options…</translation>
    </message>
    <message>
        <source>1 word selected for slideshow</source>
        <translation>1 word selected for slideshow</translation>
    </message>
    <message>
        <source>Add Chapter</source>
        <translation>Add Chapter</translation>
    </message>
    <message>
        <source>Add Page</source>
        <translation>Add Page</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Analysis</translation>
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
        <source>Change Language</source>
        <translation>Change Language</translation>
    </message>
    <message>
        <source>Chapter Name %ld</source>
        <translation>Chapter %ld</translation>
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
        <source>Copy</source>
        <translation>Copy</translation>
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
        <source>Deselect %d lessons for training</source>
        <translation>Deselect %d lessons for training</translation>
    </message>
    <message>
        <source>Deselect 1 lesson for training</source>
        <translation>Deselect 1 lesson for training</translation>
    </message>
    <message>
        <source>Deselect for training</source>
        <translation>Deselect for training</translation>
    </message>
    <message>
        <source>Display with %@</source>
        <translation>Display with %@</translation>
    </message>
    <message>
        <source>Editing</source>
        <translation>Editing</translation>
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
        <source>History</source>
        <translation>History</translation>
    </message>
    <message>
        <source>If you quit anyway, the changes since the last save are lost.</source>
        <translation>If you quit anyway, the changes since the last save are lost.</translation>
    </message>
    <message>
        <source>Image Drag Destination Placeholder</source>
        <translation>Drop a picture here</translation>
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
        <source>Language PopUp Item Format (%@)</source>
        <translation>%@</translation>
    </message>
    <message>
        <source>Last Days</source>
        <translation>Last Days</translation>
    </message>
    <message>
        <source>Last Months</source>
        <translation>Last Months</translation>
    </message>
    <message>
        <source>Last Tests</source>
        <translation>Last Tests</translation>
    </message>
    <message>
        <source>Last Weeks</source>
        <translation>Last Weeks</translation>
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
        <source>More Language Item</source>
        <translation>More…</translation>
    </message>
    <message>
        <source>Choose Language Title</source>
        <translation>Languages</translation>
    </message>
    <message>
        <source>Choose Language Message</source>
        <translation>Choose a language for the document:</translation>
    </message>
    <message>
        <source>Choose Language Button</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Movie Drag Destination Placeholder</source>
        <translation>Drop a movie here</translation>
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
        <source>Page Name %ld</source>
        <translation>Page %ld</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Questions %ld%% in Language %@, %ld%% in Language %@.</source>
        <translation>Questions %ld%% in Language %@, %ld%% in Language %@.</translation>
    </message>
    <message>
        <source>Print Page Format %ld of %ld</source>
        <translation>Page %ld of %ld</translation>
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
        <source>Really delete %ld items?</source>
        <translation>Really delete %ld items?</translation>
    </message>
    <message>
        <source>Really delete %ld item?</source>
        <translation>Really delete %ld item?</translation>
    </message>
    <message>
        <source>Really delete %ld presets?</source>
        <translation>Really delete %ld training modes?</translation>
    </message>
    <message>
        <source>Really delete %ld preset?</source>
        <translation>Really delete %ld training mode?</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Remove %lu lessons/chapters</source>
        <translation>Remove %lu lessons/chapters</translation>
    </message>
    <message>
        <source>Remove '%@'</source>
        <translation>Remove “%@”</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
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
        <source>Select %d lessons for training</source>
        <translation>Select %d lessons for training</translation>
    </message>
    <message>
        <source>Select 1 lesson for training</source>
        <translation>Select 1 lesson for training</translation>
    </message>
    <message>
        <source>Select for training</source>
        <translation>Select for training</translation>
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
        <source>Source</source>
        <translation>Source</translation>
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
        <source>Target</source>
        <translation>Target</translation>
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
        <source>Training</source>
        <translation>Training</translation>
    </message>
    <message>
        <source>Training Modes</source>
        <translation>Training Modes</translation>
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
        <source>Vocabulary</source>
        <translation>Vocabulary</translation>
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
        <source>The library file is empty.</source>
        <translation>The library file is empty.</translation>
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
    <message>
        <source>Western (ASCII)</source>
        <translation>Western (ASCII)</translation>
    </message>
    <message>
        <source>Japanese (EUC)</source>
        <translation>Japanese (EUC)</translation>
    </message>
    <message>
        <source>Unicode (UTF-8)</source>
        <translation>Unicode (UTF-8)</translation>
    </message>
    <message>
        <source>Western (ISO Latin 1)</source>
        <translation>Western (ISO Latin 1)</translation>
    </message>
    <message>
        <source>Japanese (Shift JIS)</source>
        <translation>Japanese (Shift JIS)</translation>
    </message>
    <message>
        <source>Central European (ISO Latin 2)</source>
        <translation>Central European (ISO Latin 2)</translation>
    </message>
    <message>
        <source>Unicode (UTF-16)</source>
        <translation>Unicode (UTF-16)</translation>
    </message>
    <message>
        <source>Cyrillic (Windows)</source>
        <translation>Cyrillic (Windows)</translation>
    </message>
    <message>
        <source>Western (Windows Latin 1)</source>
        <translation>Western (Windows Latin 1)</translation>
    </message>
    <message>
        <source>Greek (Windows)</source>
        <translation>Greek (Windows)</translation>
    </message>
    <message>
        <source>Turkish (Windows)</source>
        <translation>Turkish (Windows)</translation>
    </message>
    <message>
        <source>Central European (Windows Latin 2)</source>
        <translation>Central European (Windows Latin 2)</translation>
    </message>
    <message>
        <source>Japanese (ISO 2022-JP)</source>
        <translation>Japanese (ISO 2022-JP)</translation>
    </message>
    <message>
        <source>Western (Mac OS Roman)</source>
        <translation>Western (Mac OS Roman)</translation>
    </message>
    <message>
        <source>Line %d has more than %d fields; the fields after them were left out.</source>
        <translation>Line %d has more than %d fields; the fields after them were left out.</translation>
    </message>
    <message>
        <source>The quote opened on line %d is never closed.</source>
        <translation>The quote opened on line %d is never closed.</translation>
    </message>
    <message>
        <source>The quote opened on line %d is never closed: lines %d to %d were read as one field.</source>
        <translation>The quote opened on line %d is never closed: lines %d to %d were read as one field.</translation>
    </message>
    <message>
        <source>The quote opened on line %d closes on line %d: lines %d to %d were read as one row.</source>
        <translation>The quote opened on line %d closes on line %d: lines %d to %d were read as one row.</translation>
    </message>
    <message>
        <source>Line %d has %d fields where most rows have %d.</source>
        <translation>Line %d has %d fields where most rows have %d.</translation>
    </message>
    <message>
        <source>%d rows of the file were merged, dropped or have extra fields:</source>
        <translation>%d rows of the file were merged, dropped or have extra fields:</translation>
    </message>
    <message>
        <source>%d row of the file was merged, dropped or has extra fields:</source>
        <translation>%d row of the file was merged, dropped or has extra fields:</translation>
    </message>
    <message>
        <source>Import the Lesson column</source>
        <translation>Import the Lesson column</translation>
    </message>
    <message>
        <source>Import the Image column</source>
        <translation>Import the Image column</translation>
    </message>
    <message>
        <source>The file "%@" couldn't be opened.</source>
        <translation>The file "%@" couldn't be opened.</translation>
    </message>
    <message>
        <source>The file "%@" is too large.</source>
        <translation>The file "%@" is too large.</translation>
    </message>
    <message>
        <source>The file "%@" couldn't be opened using the text encoding chosen.</source>
        <translation>The file "%@" couldn't be opened using the text encoding chosen.</translation>
    </message>
    <message>
        <source>Line %d has only %d fields.</source>
        <translation>Line %d has only %d fields.</translation>
    </message>
    <message>
        <source>The picture's name leads out of the file's folder.</source>
        <translation>The picture's name leads out of the file's folder.</translation>
    </message>
    <message>
        <source>Couldn't read the picture "%@" named on line %d.</source>
        <translation>Couldn't read the picture "%@" named on line %d.</translation>
    </message>
    <message>
        <source>Imported Lesson Default Name</source>
        <translation>Imported Lesson</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Lesson</source>
        <translation>Lesson</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Import CSV File</source>
        <translation>Import CSV File</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Text Encoding:</source>
        <translation>Text Encoding:</translation>
    </message>
    <message>
        <source>Separator:</source>
        <translation>Separator:</translation>
    </message>
    <message>
        <source>Start Row:</source>
        <translation>Start Row:</translation>
    </message>
    <message>
        <source>Start Column:</source>
        <translation>Start Column:</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Drag the columns so that each shows its word part.</source>
        <translation>Drag the columns so that each shows its word part.</translation>
    </message>
    <message>
        <source>Default String Encoding Menu Title</source>
        <translation>Detect Automatically</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Glossmere Package</source>
        <translation>Glossmere Package</translation>
    </message>
    <message>
        <source>Text or CSV</source>
        <translation>Text or CSV</translation>
    </message>
    <message>
        <source>XML</source>
        <translation>XML</translation>
    </message>
    <message>
        <source>Export writes the pages selected in the sidebar as a text word list, with the choices under “Text or CSV”.</source>
        <translation>Export writes the pages selected in the sidebar as a text word list, with the choices under “Text or CSV”.</translation>
    </message>
    <message>
        <source>Tab-Separated Text</source>
        <translation>Tab-Separated Text</translation>
    </message>
    <message>
        <source>CSV (Comma-Separated)</source>
        <translation>CSV (Comma-Separated)</translation>
    </message>
    <message>
        <source>Export page names</source>
        <translation>Export page names</translation>
    </message>
    <message>
        <source>Export comments</source>
        <translation>Export comments</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>The file could not be read.</translation>
    </message>
    <message>
        <source>The file does not exist.</source>
        <translation>The file does not exist.</translation>
    </message>
    <message>
        <source>Glossmere cannot open files of this kind.</source>
        <translation>Glossmere cannot open files of this kind.</translation>
    </message>
    <message>
        <source>Lernix vocabularies</source>
        <translation>Lernix vocabularies</translation>
    </message>
    <message>
        <source>Xorda vocabularies</source>
        <translation>Xorda vocabularies</translation>
    </message>
    <message>
        <source>library exports</source>
        <translation>library exports</translation>
    </message>
    <message>
        <source>study archives</source>
        <translation>study archives</translation>
    </message>
    <message>
        <source>Opening %@ is not supported yet.</source>
        <translation>Opening %@ is not supported yet.</translation>
    </message>
    <message>
        <source>The document “%@” could not be opened.</source>
        <translation>The document “%@” could not be opened.</translation>
    </message>
    <message>
        <source>The word list could not be imported.</source>
        <translation>The word list could not be imported.</translation>
    </message>
    <message>
        <source>Importing “%@”…</source>
        <translation>Importing “%@”…</translation>
    </message>
    <message>
        <source>Opening “%@”…</source>
        <translation>Opening “%@”…</translation>
    </message>
    <message>
        <source>Some pictures of the word list could not be read.</source>
        <translation>Some pictures of the word list could not be read.</translation>
    </message>
    <message>
        <source>Images will not be imported</source>
        <translation>Images will not be imported</translation>
    </message>
    <message>
        <source>Initialization of synchronisation failed</source>
        <translation>Initialization of synchronisation failed</translation>
    </message>
    <message>
        <source>Retry synchronization?</source>
        <translation>Retry synchronization?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Activate sync</source>
        <translation>Activate sync</translation>
    </message>
    <message>
        <source>Synchronization is now disabled</source>
        <translation>Synchronization is now disabled</translation>
    </message>
    <message>
        <source>New from Word List…</source>
        <translation>New from Word List…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>Save As…</translation>
    </message>
    <message>
        <source>Revert to Saved</source>
        <translation>Revert to Saved</translation>
    </message>
    <message>
        <source>Quit Glossmere</source>
        <translation>Quit Glossmere</translation>
    </message>
    <message>
        <source>Glossmere Documents (*.glosm)</source>
        <translation>Glossmere Documents (*.glosm)</translation>
    </message>
    <message>
        <source>The document “%@” could not be saved.</source>
        <translation>The document “%@” could not be saved.</translation>
    </message>
    <message>
        <source>A document of that name is open in another window.</source>
        <translation>A document of that name is open in another window.</translation>
    </message>
    <message>
        <source>Do you want to revert “%@” to the last saved version?</source>
        <translation>Do you want to revert “%@” to the last saved version?</translation>
    </message>
    <message>
        <source>Your current changes will be lost.</source>
        <translation>Your current changes will be lost.</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Revert</translation>
    </message>
    <message>
        <source>The document could not be reverted.</source>
        <translation>The document could not be reverted.</translation>
    </message>
    <message>
        <source>Word lists (*.csv *.tsv *.tab *.txt)</source>
        <translation>Word lists (*.csv *.tsv *.tab *.txt)</translation>
    </message>
    <message>
        <source>New</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>Import Study Archive…</source>
        <translation>Import Study Archive…</translation>
    </message>
    <message>
        <source>Import by Sharing Code…</source>
        <translation>Import by Sharing Code…</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>Cards</source>
        <translation>Cards</translation>
    </message>
    <message>
        <source>List</source>
        <translation>List</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Languages</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>Author</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Sounds</translation>
    </message>
    <message>
        <source>Last Used</source>
        <translation>Last Used</translation>
    </message>
    <message>
        <source>Your library has no documents yet. Make one with New, or import a word list or a document.</source>
        <translation>Your library has no documents yet. Make one with New, or import a word list or a document.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Really Delete Document %@</source>
        <translation>Do you really want to delete the document “%@” from your library? This cannot be undone.</translation>
    </message>
    <message>
        <source>Delete Document</source>
        <translation>Delete Document</translation>
    </message>
    <message>
        <source>Synchronising…</source>
        <translation>Synchronising…</translation>
    </message>
    <message>
        <source>Import Recent Documents</source>
        <translation>Import Recent Documents</translation>
    </message>
    <message>
        <source>These documents were opened recently. Tick those to copy into your library; the files stay where they are.</source>
        <translation>These documents were opened recently. Tick those to copy into your library; the files stay where they are.</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Imported</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>Not imported</source>
        <translation>Not imported</translation>
    </message>
    <message>
        <source>Some documents could not be imported.</source>
        <translation>Some documents could not be imported.</translation>
    </message>
    <message>
        <source>Welcome to Glossmere</source>
        <translation>Welcome to Glossmere</translation>
    </message>
    <message>
        <source>Glossmere keeps your vocabularies in one library and tests you on them, word by word, until you know them.</source>
        <translation>Glossmere keeps your vocabularies in one library and tests you on them, word by word, until you know them.</translation>
    </message>
    <message>
        <source>Your library can be synchronised with your other computers through a folder, a WebDAV server or Dropbox, or directly with computers nearby.</source>
        <translation>Your library can be synchronised with your other computers through a folder, a WebDAV server or Dropbox, or directly with computers nearby.</translation>
    </message>
    <message>
        <source>Documents you used before can be copied into the library in the next steps.</source>
        <translation>Documents you used before can be copied into the library in the next steps.</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Synchronise Your Library</source>
        <translation>Synchronise Your Library</translation>
    </message>
    <message>
        <source>Keep the same library on your other computers: Glossmere exchanges its changes through a folder that they share (a network or cloud folder), a WebDAV server or Dropbox, or directly with computers nearby on the same network.</source>
        <translation>Keep the same library on your other computers: Glossmere exchanges its changes through a folder that they share (a network or cloud folder), a WebDAV server or Dropbox, or directly with computers nearby on the same network.</translation>
    </message>
    <message>
        <source>Your library is synchronised.</source>
        <translation>Your library is synchronised.</translation>
    </message>
    <message>
        <source>Synchronisation is off. You can switch it on later in the File menu, under Synchronisation.</source>
        <translation>Synchronisation is off. You can switch it on later in the File menu, under Synchronisation.</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Preferences…</translation>
    </message>
    <message>
        <source>Download Vocabularies…</source>
        <translation>Download Vocabularies…</translation>
    </message>
    <message>
        <source>Synonym Editor</source>
        <translation>Synonym Editor</translation>
    </message>
    <message>
        <source>Submit Document</source>
        <translation>Submit Document</translation>
    </message>
    <message>
        <source>About Glossmere</source>
        <translation>About Glossmere</translation>
    </message>
    <message>
        <source>Discover Glossmere</source>
        <translation>Discover Glossmere</translation>
    </message>
    <message>
        <source>Glossmere Website</source>
        <translation>Glossmere Website</translation>
    </message>
    <message>
        <source>Report a Bug…</source>
        <translation>Report a Bug…</translation>
    </message>
    <message>
        <source>Glossmere for iPhone</source>
        <translation>Glossmere for iPhone</translation>
    </message>
    <message>
        <source>Send to iPhone</source>
        <translation>Send to iPhone</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Study archives (*.studyarch)</source>
        <translation>Study archives (*.studyarch)</translation>
    </message>
    <message>
        <source>VERSION_%@</source>
        <translation>Version %@</translation>
    </message>
    <message>
        <source>Export Word List…</source>
        <translation>Export Word List…</translation>
    </message>
    <message>
        <source>Print…</source>
        <translation>Print…</translation>
    </message>
    <message>
        <source>Print Learning Cards…</source>
        <translation>Print Learning Cards…</translation>
    </message>
    <message>
        <source>Some words cannot be written in the chosen text encoding.</source>
        <translation>Some words cannot be written in the chosen text encoding.</translation>
    </message>
    <message>
        <source>The word list could not be exported.</source>
        <translation>The word list could not be exported.</translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation>Open Recent</translation>
    </message>
    <message>
        <source>Clear Menu</source>
        <translation>Clear Menu</translation>
    </message>
    <message>
        <source>… and %d more.</source>
        <translation>… and %d more.</translation>
    </message>
    <message>
        <source>The word list was imported with problems.</source>
        <translation>The word list was imported with problems.</translation>
    </message>
    <message>
        <source>You clicked on %ld items!</source>
        <translation>You clicked on %ld items!</translation>
    </message>
    <message>
        <source>You clicked on: '%@'</source>
        <translation>You clicked on: “%@”</translation>
    </message>
    <message>
        <source>Give Hint Button Title</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>Give Answer Button Title</source>
        <translation>Give Answer</translation>
    </message>
    <message>
        <source>Edit Button Title</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Pause Button Title</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Abort Button Title</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Finish Button Title</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Accept Button Title</source>
        <translation>I Was Right</translation>
    </message>
    <message>
        <source>Translation Caption</source>
        <translation>Translation:</translation>
    </message>
    <message>
        <source>TesterYesKeys</source>
        <translation>y,j,o,s</translation>
    </message>
    <message>
        <source>TesterNoKeys</source>
        <translation>n</translation>
    </message>
    <message>
        <source>Timer Did Elapse Title</source>
        <translation>Time is up.</translation>
    </message>
    <message>
        <source>Timer Did Elapse Message</source>
        <translation>The time for this test has run out. You can finish the test now, take one more minute or go on without the timer.</translation>
    </message>
    <message>
        <source>Timer Did Elapse Finish Button</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Timer Did Elapse 1' Button</source>
        <translation>One More Minute</translation>
    </message>
    <message>
        <source>Timer Did Elapse Discard Button</source>
        <translation>Go On</translation>
    </message>
    <message>
        <source>Back Translation Note Format</source>
        <translation>“%@” is the answer of:</translation>
    </message>
    <message>
        <source>Show Question Button Title</source>
        <translation>Show Question</translation>
    </message>
    <message>
        <source>Verify Button Title</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>Confirm Button Title</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Start Test Button Title</source>
        <translation>Start Test</translation>
    </message>
    <message>
        <source>Resume Test Button Title</source>
        <translation>Resume Test</translation>
    </message>
    <message>
        <source>No Word To Test Alert Title</source>
        <translation>No words to test</translation>
    </message>
    <message>
        <source>Written Test</source>
        <translation>Written Test</translation>
    </message>
    <message>
        <source>No Word To Test Alert Message</source>
        <translation>The selected pages have no words that this preset asks. Select other pages or change the preset.</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Undo %@</source>
        <translation>Undo %@</translation>
    </message>
    <message>
        <source>Redo %@</source>
        <translation>Redo %@</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Add Word</source>
        <translation>Add Word</translation>
    </message>
    <message>
        <source>Preset Name Label</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Training Type Label</source>
        <translation>Training:</translation>
    </message>
    <message>
        <source>Test Kind Label</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Test Kind Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Test Kind Continuous</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>Test Kind Until Learned</source>
        <translation>Until learned</translation>
    </message>
    <message>
        <source>Number Of Retries Label</source>
        <translation>Attempts:</translation>
    </message>
    <message>
        <source>Use speech synthesizer for %@</source>
        <translation>Use speech synthesizer for %@</translation>
    </message>
    <message>
        <source>Change Training Mode</source>
        <translation>Change Training Mode</translation>
    </message>
    <message>
        <source>Start Slideshow</source>
        <translation>Start Slideshow</translation>
    </message>
    <message>
        <source>Result Panel Title</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Mark Wrong Words Checkbox Title</source>
        <translation>Mark the wrong words with</translation>
    </message>
    <message>
        <source>Repeat Wrong Words Button Title</source>
        <translation>Repeat Wrong Words</translation>
    </message>
    <message>
        <source>Flagged Word Title</source>
        <translation>Flag</translation>
    </message>
    <message>
        <source>Correct Legend</source>
        <translation>Correct</translation>
    </message>
    <message>
        <source>Wrong Once Legend</source>
        <translation>Wrong once</translation>
    </message>
    <message>
        <source>Wrong Twice Legend</source>
        <translation>Wrong twice</translation>
    </message>
    <message>
        <source>Wrong 3+ Legend</source>
        <translation>Wrong 3 times or more</translation>
    </message>
    <message>
        <source>Today Test Label Format</source>
        <translation>'Today', HH:mm</translation>
    </message>
    <message>
        <source>Yesterday Test Label Format</source>
        <translation>'Yesterday', HH:mm</translation>
    </message>
    <message>
        <source>%ld Days Ago Test Label Format</source>
        <translation>d MMM, HH:mm</translation>
    </message>
    <message>
        <source>Today Day Label Format</source>
        <translation>'Today'</translation>
    </message>
    <message>
        <source>Yesterday Day Label Format</source>
        <translation>'Yesterday'</translation>
    </message>
    <message>
        <source>%ld Days Ago Day Label Format</source>
        <translation>'%ld days ago'</translation>
    </message>
    <message>
        <source>This Week Week Label Format</source>
        <translation>'This week'</translation>
    </message>
    <message>
        <source>Last Week Week Label Format</source>
        <translation>'Last week'</translation>
    </message>
    <message>
        <source>%ld Weeks Ago Week Label Format</source>
        <translation>'%ld weeks ago'</translation>
    </message>
    <message>
        <source>This Month Month Label Format</source>
        <translation>'This month'</translation>
    </message>
    <message>
        <source>Last Month Month Label Format</source>
        <translation>'Last month'</translation>
    </message>
    <message>
        <source>%ld Months Ago Month Label Format</source>
        <translation>MMMM yyyy</translation>
    </message>
    <message>
        <source>No Word To Test Empty Document Alert Title</source>
        <translation>This document has no words yet</translation>
    </message>
    <message>
        <source>No Word To Test Empty Document Alert Message</source>
        <translation>Add words to a page to test them, or download a shared vocabulary to start with.</translation>
    </message>
    <message>
        <source>No Word To Test Empty Document OK Button</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>No Word To Test Empty Document Help Button</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>No Word To Test Empty Document Download Button</source>
        <translation>Download Vocabularies…</translation>
    </message>
    <message>
        <source>Training Type Not Available Alert Title</source>
        <translation>This training mode is not available yet</translation>
    </message>
    <message>
        <source>Training Type Not Available Alert Message</source>
        <translation>“%@” cannot be started in this version of Glossmere. Start a written test to practise these words.</translation>
    </message>
    <message>
        <source>Synchronise Now</source>
        <translation>Synchronise Now</translation>
    </message>
    <message>
        <source>Synchronise Library</source>
        <translation>Synchronise Library</translation>
    </message>
    <message>
        <source>Synchronise Through a Folder…</source>
        <translation>Synchronise Through a Folder…</translation>
    </message>
    <message>
        <source>Synchronise Through a WebDAV Server…</source>
        <translation>Synchronise Through a WebDAV Server…</translation>
    </message>
    <message>
        <source>Recent Synchronisation Errors…</source>
        <translation>Recent Synchronisation Errors…</translation>
    </message>
    <message>
        <source>Synchronisation</source>
        <translation>Synchronisation</translation>
    </message>
    <message>
        <source>Synchronisation could not be switched</source>
        <translation>Synchronisation could not be switched</translation>
    </message>
    <message>
        <source>Synchronisation could not be switched on</source>
        <translation>Synchronisation could not be switched on</translation>
    </message>
    <message>
        <source>Synchronisation could not be switched off</source>
        <translation>Synchronisation could not be switched off</translation>
    </message>
    <message>
        <source>Choose the Folder to Synchronise Through</source>
        <translation>Choose the Folder to Synchronise Through</translation>
    </message>
    <message>
        <source>Synchronise Through a WebDAV Server</source>
        <translation>Synchronise Through a WebDAV Server</translation>
    </message>
    <message>
        <source>Where no password store runs, keep the password in a file only you can read</source>
        <translation>Where no password store runs, keep the password in a file only you can read</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>The address of the WebDAV server is not valid.</source>
        <translation>The address of the WebDAV server is not valid.</translation>
    </message>
    <message>
        <source>The password could not be kept</source>
        <translation>The password could not be kept</translation>
    </message>
    <message>
        <source>Recent Synchronisation Errors</source>
        <translation>Recent Synchronisation Errors</translation>
    </message>
    <message>
        <source>No errors</source>
        <translation>No errors</translation>
    </message>
    <message>
        <source>238 x 145 points</source>
        <translation>238 x 145 points</translation>
    </message>
    <message>
        <source>243 x 153 points</source>
        <translation>243 x 153 points</translation>
    </message>
    <message>
        <source>About the horizontal axis</source>
        <translation>About the horizontal axis</translation>
    </message>
    <message>
        <source>About the vertical axis</source>
        <translation>About the vertical axis</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Both sides</source>
        <translation>Both sides</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Bottom:</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>Centimetres</source>
        <translation>Centimetres</translation>
    </message>
    <message>
        <source>Colours:</source>
        <translation>Colours:</translation>
    </message>
    <message>
        <source>Comment size:</source>
        <translation>Comment size:</translation>
    </message>
    <message>
        <source>Comments:</source>
        <translation>Comments:</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Cut frames and fold line</source>
        <translation>Cut frames and fold line</translation>
    </message>
    <message>
        <source>Document does not contain chapters information</source>
        <translation>Document does not contain chapters information</translation>
    </message>
    <message>
        <source>Document name</source>
        <translation>Document name</translation>
    </message>
    <message>
        <source>Document name and page title</source>
        <translation>Document name and page title</translation>
    </message>
    <message>
        <source>Front</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Inches</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Left:</translation>
    </message>
    <message>
        <source>Margins</source>
        <translation>Margins</translation>
    </message>
    <message>
        <source>Millimetres</source>
        <translation>Millimetres</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>One side, folded cards</source>
        <translation>One side, folded cards</translation>
    </message>
    <message>
        <source>Page title</source>
        <translation>Page title</translation>
    </message>
    <message>
        <source>Paper sides:</source>
        <translation>Paper sides:</translation>
    </message>
    <message>
        <source>Picture opacity:</source>
        <translation>Picture opacity:</translation>
    </message>
    <message>
        <source>Pictures:</source>
        <translation>Pictures:</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>Print Learning Cards</source>
        <translation>Print Learning Cards</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Right:</translation>
    </message>
    <message>
        <source>Tag opacity:</source>
        <translation>Tag opacity:</translation>
    </message>
    <message>
        <source>Tag:</source>
        <translation>Tag:</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Text size:</source>
        <translation>Text size:</translation>
    </message>
    <message>
        <source>The card is larger than the printable area of the paper.</source>
        <translation>The card is larger than the printable area of the paper.</translation>
    </message>
    <message>
        <source>The document could not be opened.</source>
        <translation>The document could not be opened.</translation>
    </message>
    <message>
        <source>The document could not be printed.</source>
        <translation>The document could not be printed.</translation>
    </message>
    <message>
        <source>The printer could not be started.</source>
        <translation>The printer could not be started.</translation>
    </message>
    <message>
        <source>This document cannot be reverted.</source>
        <translation>This document cannot be reverted.</translation>
    </message>
    <message>
        <source>This format cannot be written here.</source>
        <translation>This format cannot be written here.</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Top:</translation>
    </message>
    <message>
        <source>Turn cards over:</source>
        <translation>Turn cards over:</translation>
    </message>
    <message>
        <source>Unit:</source>
        <translation>Unit:</translation>
    </message>
    <message>
        <source>Vocabularies and word lists (*.glosm *.lrnx *.zip *.vocabulary *.xorda *.glosm3export *.csv *.tsv *.txt)</source>
        <translation>Vocabularies and word lists (*.glosm *.lrnx *.zip *.vocabulary *.xorda *.glosm3export *.csv *.tsv *.txt)</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>Word:</source>
        <translation>Word:</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>in</source>
        <translation>in</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>pt</source>
        <translation>pt</translation>
    </message>
    <message>
        <source>of %d</source>
        <translation>of %d</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>A new version of Glossmere is available.</source>
        <translation>A new version of Glossmere is available.</translation>
    </message>
    <message>
        <source>Glossmere %@ is available; you have %@.</source>
        <translation>Glossmere %@ is available; you have %@.</translation>
    </message>
    <message>
        <source>Glossmere could not look for updates.</source>
        <translation>Glossmere could not look for updates.</translation>
    </message>
    <message>
        <source>Glossmere is up to date.</source>
        <translation>Glossmere is up to date.</translation>
    </message>
    <message>
        <source>You have Glossmere %@, the newest version there is.</source>
        <translation>You have Glossmere %@, the newest version there is.</translation>
    </message>
    <message>
        <source>Open Download Page</source>
        <translation>Open Download Page</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>The address for updates does not use a secure connection.</source>
        <translation>The address for updates does not use a secure connection.</translation>
    </message>
    <message>
        <source>The update information could not be read.</source>
        <translation>The update information could not be read.</translation>
    </message>
    <message>
        <source>The update server could not be reached.</source>
        <translation>The update server could not be reached.</translation>
    </message>
    <message>
        <source>This copy of Glossmere has no address to look for updates.</source>
        <translation>This copy of Glossmere has no address to look for updates.</translation>
    </message>
    <message>
        <source>WindowTitle</source>
        <translation>Problem Report for %@</translation>
    </message>
    <message>
        <source>NameTextTitle</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>EmailTextTitle</source>
        <translation>E-mail:</translation>
    </message>
    <message>
        <source>IntroductionText</source>
        <translation>%@ quit unexpectedly the last time it ran. A report of the crash can help %@ fix the problem. It holds the program's version, the system's name and where in the program the crash happened; none of your vocabulary and none of your files.</translation>
    </message>
    <message>
        <source>CommentsDisclosureTitle</source>
        <translation>Comments</translation>
    </message>
    <message>
        <source>UserDescriptionPlaceholder</source>
        <translation>What were you doing when the problem happened? (optional)</translation>
    </message>
    <message>
        <source>PrivacyNote</source>
        <translation>Your name, e-mail address and comment are sent only with this report, and only when you click Send.</translation>
    </message>
    <message>
        <source>CancelButtonTitle</source>
        <translation>Don't Send</translation>
    </message>
    <message>
        <source>SendButtonTitle</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>%@ quit unexpectedly. This copy of %@ sends no problem reports; the report stays on this computer, in %@.</source>
        <translation>%@ quit unexpectedly. This copy of %@ sends no problem reports; the report stays on this computer, in %@.</translation>
    </message>
    <message>
        <source>This document:</source>
        <translation>This document:</translation>
    </message>
    <message>
        <source>Font:</source>
        <translation>Font:</translation>
    </message>
    <message>
        <source>Size in tests:</source>
        <translation>Size in tests:</translation>
    </message>
    <message>
        <source>Natural</source>
        <translation>Natural</translation>
    </message>
    <message>
        <source>Right to Left</source>
        <translation>Right to Left</translation>
    </message>
    <message>
        <source>Writing direction:</source>
        <translation>Writing direction:</translation>
    </message>
    <message>
        <source>No Document</source>
        <translation>No Document</translation>
    </message>
    <message>
        <source>Show the starting point when no document is open</source>
        <translation>Show the starting point when no document is open</translation>
    </message>
    <message>
        <source>Serve the library to companion devices on this network</source>
        <translation>Serve the library to companion devices on this network</translation>
    </message>
    <message>
        <source>The word search looks in</source>
        <translation>The word search looks in</translation>
    </message>
    <message>
        <source>Word Lists Exported and Printed</source>
        <translation>Word Lists Exported and Printed</translation>
    </message>
    <message>
        <source>Tab-separated text</source>
        <translation>Tab-separated text</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>Export format:</source>
        <translation>Export format:</translation>
    </message>
    <message>
        <source>Print comments</source>
        <translation>Print comments</translation>
    </message>
    <message>
        <source>Print page numbers</source>
        <translation>Print page numbers</translation>
    </message>
    <message>
        <source>Printed list font size:</source>
        <translation>Printed list font size:</translation>
    </message>
    <message>
        <source>Sizes in:</source>
        <translation>Sizes in:</translation>
    </message>
    <message>
        <source>Restore Default Labels</source>
        <translation>Restore Default Labels</translation>
    </message>
    <message>
        <source>Label %1:</source>
        <translation>Label %1:</translation>
    </message>
    <message>
        <source>The labels of “%1”</source>
        <translation>The labels of “%1”</translation>
    </message>
    <message>
        <source>New Language</source>
        <translation>New Language</translation>
    </message>
    <message>
        <source>Language Name Column</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Language Favourite Column</source>
        <translation>Favourite</translation>
    </message>
    <message>
        <source>Language Case Column</source>
        <translation>Case</translation>
    </message>
    <message>
        <source>Language Accents Column</source>
        <translation>Accents</translation>
    </message>
    <message>
        <source>Language Punctuation Column</source>
        <translation>Punctuation</translation>
    </message>
    <message>
        <source>Language Spaces Column</source>
        <translation>Spaces</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Check Now</translation>
    </message>
    <message>
        <source>Look for a newer version once a day</source>
        <translation>Look for a newer version once a day</translation>
    </message>
    <message>
        <source>Send the version, the system's name, its architecture and the language with each check</source>
        <translation>Send the version, the system's name, its architecture and the language with each check</translation>
    </message>
    <message>
        <source>Nothing is downloaded or installed: a newer version is offered with its download page.</source>
        <translation>Nothing is downloaded or installed: a newer version is offered with its download page.</translation>
    </message>
    <message>
        <source>This build has no update feed: updates come from the system's package manager.</source>
        <translation>This build has no update feed: updates come from the system's package manager.</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>A folder</source>
        <translation>A folder</translation>
    </message>
    <message>
        <source>A WebDAV server</source>
        <translation>A WebDAV server</translation>
    </message>
    <message>
        <source>Dropbox (not available yet)</source>
        <translation>Dropbox (not available yet)</translation>
    </message>
    <message>
        <source>An online database (not available yet)</source>
        <translation>An online database (not available yet)</translation>
    </message>
    <message>
        <source>Devices nearby (not available yet)</source>
        <translation>Devices nearby (not available yet)</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Nothing</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Warnings</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Debugging</source>
        <translation>Debugging</translation>
    </message>
    <message>
        <source>Everything</source>
        <translation>Everything</translation>
    </message>
    <message>
        <source>Synchronise the library through:</source>
        <translation>Synchronise the library through:</translation>
    </message>
    <message>
        <source>Choose Folder…</source>
        <translation>Choose Folder…</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Now:</source>
        <translation>Now:</translation>
    </message>
    <message>
        <source>Last synchronised:</source>
        <translation>Last synchronised:</translation>
    </message>
    <message>
        <source>Recent Errors…</source>
        <translation>Recent Errors…</translation>
    </message>
    <message>
        <source>Reset Cloud Data…</source>
        <translation>Reset Cloud Data…</translation>
    </message>
    <message>
        <source>The engine logs:</source>
        <translation>The engine logs:</translation>
    </message>
    <message>
        <source>No folder chosen</source>
        <translation>No folder chosen</translation>
    </message>
    <message>
        <source>Please note that it can take a long time to transfer the data between the devices over iCloud.</source>
        <translation>Please note that it can take a long time to transfer the data between the devices.</translation>
    </message>
    <message>
        <source>Reset Cloud Data</source>
        <translation>Reset Cloud Data</translation>
    </message>
    <message>
        <source>cloud.reset.infotext</source>
        <translation>The synchronised data is removed from the folder or server for every device, and synchronisation is switched off. The library on this computer stays as it is.</translation>
    </message>
    <message>
        <source>Reset Data</source>
        <translation>Reset Data</translation>
    </message>
    <message>
        <source>Answers</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>Synonyms are separated by</source>
        <translation>Synonyms are separated by</translation>
    </message>
    <message>
        <source>Ask each synonym on its own</source>
        <translation>Ask each synonym on its own</translation>
    </message>
    <message>
        <source>A comment follows</source>
        <translation>A comment follows</translation>
    </message>
    <message>
        <source>Built-in caption</source>
        <translation>Built-in caption</translation>
    </message>
    <message>
        <source>Caption of the answer field:</source>
        <translation>Caption of the answer field:</translation>
    </message>
    <message>
        <source>Learning</source>
        <translation>Learning</translation>
    </message>
    <message>
        <source>Right answers weigh against wrong ones:</source>
        <translation>Right answers weigh against wrong ones:</translation>
    </message>
    <message>
        <source>Learned after right answers in a row:</source>
        <translation>Learned after right answers in a row:</translation>
    </message>
    <message>
        <source>A word asked again after:</source>
        <translation>A word asked again after:</translation>
    </message>
    <message>
        <source>Review learning factor:</source>
        <translation>Review learning factor:</translation>
    </message>
    <message>
        <source>Review training factor:</source>
        <translation>Review training factor:</translation>
    </message>
    <message>
        <source>After a Test</source>
        <translation>After a Test</translation>
    </message>
    <message>
        <source>Back translation searches the whole document</source>
        <translation>Back translation searches the whole document</translation>
    </message>
    <message>
        <source>Mark the wrongly answered words</source>
        <translation>Mark the wrongly answered words</translation>
    </message>
    <message>
        <source>The flag</source>
        <translation>The flag</translation>
    </message>
    <message>
        <source>Label %1</source>
        <translation>Label %1</translation>
    </message>
    <message>
        <source>Mark them with:</source>
        <translation>Mark them with:</translation>
    </message>
    <message>
        <source>Show the wrong words as a slideshow first</source>
        <translation>Show the wrong words as a slideshow first</translation>
    </message>
    <message>
        <source>Test Window</source>
        <translation>Test Window</translation>
    </message>
    <message>
        <source>Dim the screens during a test</source>
        <translation>Dim the screens during a test</translation>
    </message>
    <message>
        <source>Keep the menu bar visible</source>
        <translation>Keep the menu bar visible</translation>
    </message>
    <message>
        <source>Background colour:</source>
        <translation>Background colour:</translation>
    </message>
    <message>
        <source>Comment colour:</source>
        <translation>Comment colour:</translation>
    </message>
    <message>
        <source>Animated backgrounds</source>
        <translation>Animated backgrounds</translation>
    </message>
    <message>
        <source>Advance by itself</source>
        <translation>Advance by itself</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>Shuffle the slides</source>
        <translation>Shuffle the slides</translation>
    </message>
    <message>
        <source>General Preference Pane Label</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Sync Preference Pane Label</source>
        <translation>Synchronisation</translation>
    </message>
    <message>
        <source>Training Preference Pane Label</source>
        <translation>Training</translation>
    </message>
    <message>
        <source>Font Preference Pane Label</source>
        <translation>Fonts</translation>
    </message>
    <message>
        <source>Label Preference Pane Label</source>
        <translation>Labels</translation>
    </message>
    <message>
        <source>Language Preference Pane Label</source>
        <translation>Languages</translation>
    </message>
    <message>
        <source>5.title</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Font Set Button Title</source>
        <translation>Set…</translation>
    </message>
    <message>
        <source>Font Reset Button Title</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Find Doubles Menu Item Title</source>
        <translation>Find Doubles</translation>
    </message>
    <message>
        <source>Finding Doubles Action Title</source>
        <translation>Finding doubles…</translation>
    </message>
    <message>
        <source>No Doubles Found Title</source>
        <translation>No Doubles Found</translation>
    </message>
    <message>
        <source>No Doubles Found Message</source>
        <translation>No two of the listed words have the same source or target text.</translation>
    </message>
    <message>
        <source>Multiple Choice Test</source>
        <translation>Multiple Choice Test</translation>
    </message>
    <message>
        <source>Learning Card Test</source>
        <translation>Learning Card Test</translation>
    </message>
    <message>
        <source>Show Answers Button Title</source>
        <translation>Show Answers</translation>
    </message>
    <message>
        <source>Did Know It Button Title</source>
        <translation>I Knew It</translation>
    </message>
    <message>
        <source>Did Not Know It Button Title</source>
        <translation>I Did Not Know It</translation>
    </message>
    <message>
        <source>No Word For Slideshow Alert Title</source>
        <translation>No Words for the Slideshow</translation>
    </message>
    <message>
        <source>No Word For Slideshow Alert Message</source>
        <translation>The word list shows no words. Choose pages with words or clear the search, then start the slideshow again.</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>Import into Library</source>
        <translation>Import into Library</translation>
    </message>
    <message>
        <source>Export Library…</source>
        <translation>Export Library…</translation>
    </message>
    <message>
        <source>Import Library…</source>
        <translation>Import Library…</translation>
    </message>
    <message>
        <source>Export - Choose file</source>
        <translation>Export - Choose file</translation>
    </message>
    <message>
        <source>Older packages (*.lrnx)</source>
        <translation>Older packages (*.lrnx)</translation>
    </message>
    <message>
        <source>Library exports (*.glosm3export)</source>
        <translation>Library exports (*.glosm3export)</translation>
    </message>
    <message>
        <source>Exporting the library…</source>
        <translation>Exporting the library…</translation>
    </message>
    <message>
        <source>Importing the library…</source>
        <translation>Importing the library…</translation>
    </message>
    <message>
        <source>Importing “%@” into the library…</source>
        <translation>Importing “%@” into the library…</translation>
    </message>
    <message>
        <source>Exporting “%@”…</source>
        <translation>Exporting “%@”…</translation>
    </message>
    <message>
        <source>The document could not be imported into the library.</source>
        <translation>The document could not be imported into the library.</translation>
    </message>
    <message>
        <source>The document could not be exported.</source>
        <translation>The document could not be exported.</translation>
    </message>
    <message>
        <source>The library could not be exported.</source>
        <translation>The library could not be exported.</translation>
    </message>
    <message>
        <source>Vocabulary documents (*.glosm *.lrnx *.xorda)</source>
        <translation>Vocabulary documents (*.glosm *.lrnx *.xorda)</translation>
    </message>
    <message>
        <source>Document Info…</source>
        <translation>Document Info…</translation>
    </message>
    <message>
        <source>Document Info</source>
        <translation>Document Info</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>Author:</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>Source language:</source>
        <translation>Source language:</translation>
    </message>
    <message>
        <source>Target language:</source>
        <translation>Target language:</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Change Document Info</source>
        <translation>Change Document Info</translation>
    </message>
    <message>
        <source>Preset Section Training</source>
        <translation>Training</translation>
    </message>
    <message>
        <source>Preset Section Questions</source>
        <translation>Questions</translation>
    </message>
    <message>
        <source>Preset Section Choices</source>
        <translation>Multiple choice</translation>
    </message>
    <message>
        <source>Preset Section Timer</source>
        <translation>Timer</translation>
    </message>
    <message>
        <source>Preset Section Answers</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>Preset Section Speech</source>
        <translation>Speech</translation>
    </message>
    <message>
        <source>Test Direction Label</source>
        <translation>Direction:</translation>
    </message>
    <message>
        <source>Test Direction From %@ To %@</source>
        <translation>From %@ to %@</translation>
    </message>
    <message>
        <source>Test Direction Random</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>Test Direction Both</source>
        <translation>Both directions</translation>
    </message>
    <message>
        <source>Test Direction Probability Label</source>
        <translation>In the target language:</translation>
    </message>
    <message>
        <source>Percent Suffix</source>
        <translation> %</translation>
    </message>
    <message>
        <source>Number Of Choices Label</source>
        <translation>Choices:</translation>
    </message>
    <message>
        <source>Image Choices Box</source>
        <translation>Pictures as choices</translation>
    </message>
    <message>
        <source>Delayed Choices Box</source>
        <translation>Choices shown after a delay</translation>
    </message>
    <message>
        <source>Verify With First Tap Box</source>
        <translation>The first choice clicked counts</translation>
    </message>
    <message>
        <source>Timer Label</source>
        <translation>Timer:</translation>
    </message>
    <message>
        <source>Timer Off Item</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Timer On Item</source>
        <translation>Shows the time taken</translation>
    </message>
    <message>
        <source>Timer Count Down Item</source>
        <translation>Counts down</translation>
    </message>
    <message>
        <source>Timer Duration Label</source>
        <translation>Duration:</translation>
    </message>
    <message>
        <source>Seconds Suffix</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Comments With Question Item</source>
        <translation>With the question</translation>
    </message>
    <message>
        <source>Comments After Answer Item</source>
        <translation>After the answer</translation>
    </message>
    <message>
        <source>Comments Not Shown Item</source>
        <translation>Not shown</translation>
    </message>
    <message>
        <source>Comments With Language %@ Item</source>
        <translation>With the %@ word</translation>
    </message>
    <message>
        <source>Test Limit Box</source>
        <translation>at most</translation>
    </message>
    <message>
        <source>Test Limit Random Item</source>
        <translation>random words</translation>
    </message>
    <message>
        <source>Test Limit Difficult Item</source>
        <translation>most difficult words</translation>
    </message>
    <message>
        <source>Test Limit First Item</source>
        <translation>first words</translation>
    </message>
    <message>
        <source>Test Old Words Box</source>
        <translation>words not asked for</translation>
    </message>
    <message>
        <source>Test Old Days Item</source>
        <translation>days</translation>
    </message>
    <message>
        <source>Test Old Weeks Item</source>
        <translation>weeks</translation>
    </message>
    <message>
        <source>Test Old Months Item</source>
        <translation>months</translation>
    </message>
    <message>
        <source>Test Marked Box</source>
        <translation>words marked with:</translation>
    </message>
    <message>
        <source>Duplicate Training Mode</source>
        <translation>Duplicate Training Mode</translation>
    </message>
    <message>
        <source>Remove Preset</source>
        <translation>Remove Training Mode</translation>
    </message>
    <message>
        <source>New Training Mode</source>
        <translation>New Training Mode</translation>
    </message>
    <message>
        <source>Preset Default Name %ld</source>
        <translation>Training Mode %ld</translation>
    </message>
    <message>
        <source>Import Word List…</source>
        <translation>Import Word List…</translation>
    </message>
    <message>
        <source>Import - Choose file</source>
        <translation>Import - Choose file</translation>
    </message>
    <message>
        <source>Import Without Pictures</source>
        <translation>Import Without Pictures</translation>
    </message>
    <message>
        <source>Choose Another Folder…</source>
        <translation>Choose Another Folder…</translation>
    </message>
    <message>
        <source>Glossmere may not read the folder “%@”.</source>
        <translation>Glossmere may not read the folder “%@”.</translation>
    </message>
    <message>
        <source>Please choose the directory containing the CSV and the images you want to import so Glossmere can access them.</source>
        <translation>Please choose the directory containing the CSV and the images you want to import so Glossmere can access them.</translation>
    </message>
    <message>
        <source>Glossmere may not write into the folder “%@”.</source>
        <translation>Glossmere may not write into the folder “%@”.</translation>
    </message>
    <message>
        <source>Please choose another folder to save into.</source>
        <translation>Please choose another folder to save into.</translation>
    </message>
    <message>
        <source>The word list is imported without its pictures.</source>
        <translation>The word list is imported without its pictures.</translation>
    </message>
    <message>
        <source>The document is not open.</source>
        <translation>The document is not open.</translation>
    </message>
    <message>
        <source>There is no page to import into.</source>
        <translation>There is no page to import into.</translation>
    </message>
    <message>
        <source>Not in library</source>
        <translation>Not in library</translation>
    </message>
    <message>
        <source>This document is not in your library. Click here to import it into your library.</source>
        <translation>This document is not in your library. Click here to import it into your library.</translation>
    </message>
    <message>
        <source>Import into library</source>
        <translation>Import into library</translation>
    </message>
    <message>
        <source>The document will be imported into your library and can then be modified and even synced.</source>
        <translation>The document will be imported into your library and can then be modified and even synced.</translation>
    </message>
    <message>
        <source>Importing into the library…</source>
        <translation>Importing into the library…</translation>
    </message>
    <message>
        <source>Import into library?</source>
        <translation>Import into library?</translation>
    </message>
    <message>
        <source>The document was of an old file format. It needs to be imported into your library so that you can edit it and sync it to your other devices via iCloud.</source>
        <translation>The document was of an old file format. It needs to be imported into your library so that you can edit it and sync it to your other devices.</translation>
    </message>
    <message>
        <source>No Selection Record Audio Title</source>
        <translation>No Word Selected</translation>
    </message>
    <message>
        <source>No Selection Record Audio Message</source>
        <translation>Select one word to record its sound.</translation>
    </message>
    <message>
        <source>Set Sound</source>
        <translation>Set Sound</translation>
    </message>
    <message>
        <source>Remove Sound</source>
        <translation>Remove Sound</translation>
    </message>
    <message>
        <source>Import Sound Panel Title</source>
        <translation>Import Sound</translation>
    </message>
    <message>
        <source>Sounds (*.wav *.m4a *.mp3 *.aiff *.aif *.caf *.ogg *.flac)</source>
        <translation>Sounds (*.wav *.m4a *.mp3 *.aiff *.aif *.caf *.ogg *.flac)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>The sound could not be read.</source>
        <translation>The sound could not be read.</translation>
    </message>
    <message>
        <source>The word has no sound.</source>
        <translation>The word has no sound.</translation>
    </message>
    <message>
        <source>Audio Recorder</source>
        <translation>Audio Recorder</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Playing</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>GO</source>
        <translation>GO</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>No Sound Input</source>
        <translation>No Sound Input</translation>
    </message>
    <message>
        <source>Record Sound</source>
        <translation>Record Sound</translation>
    </message>
    <message>
        <source>Delete Sound</source>
        <translation>Delete Sound</translation>
    </message>
    <message>
        <source>No sound input is connected.</source>
        <translation>No sound input is connected.</translation>
    </message>
    <message>
        <source>No sound output is connected.</source>
        <translation>No sound output is connected.</translation>
    </message>
    <message>
        <source>The sound input cannot record speech.</source>
        <translation>The sound input cannot record speech.</translation>
    </message>
    <message>
        <source>The sound input stopped recording.</source>
        <translation>The sound input stopped recording.</translation>
    </message>
    <message>
        <source>There was an error encoding the audio</source>
        <translation>There was an error encoding the audio</translation>
    </message>
    <message>
        <source>There was an error playing the audio</source>
        <translation>There was an error playing the audio</translation>
    </message>
    <message>
        <source>No Voice</source>
        <translation>No Voice</translation>
    </message>
    <message>
        <source>Default Voice</source>
        <translation>Default Voice</translation>
    </message>
    <message>
        <source>No Voice Configured</source>
        <translation>No Voice Configured</translation>
    </message>
    <message>
        <source>You didn't select a voice for this language in preferences. Would you like to do that now?</source>
        <translation>You didn't select a voice for this language in preferences. Would you like to do that now?</translation>
    </message>
    <message>
        <source>Open Preferences</source>
        <translation>Open Preferences</translation>
    </message>
    <message>
        <source>Select Voice '%@'</source>
        <translation>Select Voice '%@'</translation>
    </message>
    <message>
        <source>Source voice:</source>
        <translation>Source voice:</translation>
    </message>
    <message>
        <source>Target voice:</source>
        <translation>Target voice:</translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>Import Sound</source>
        <translation>Import Sound</translation>
    </message>
    <message>
        <source>Sounds (%@)</source>
        <translation>Sounds (%@)</translation>
    </message>
    <message>
        <source>Unsupported audio format</source>
        <translation>Unsupported audio format</translation>
    </message>
    <message>
        <source>File seems not valid audio format.</source>
        <translation>File seems not valid audio format.</translation>
    </message>
    <message>
        <source>Export Audio Panel Title</source>
        <translation>Export Sound</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>The sound could not be exported.</source>
        <translation>The sound could not be exported.</translation>
    </message>
    <message>
        <source>Import Image Panel Title</source>
        <translation>Import Picture</translation>
    </message>
    <message>
        <source>Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp)</source>
        <translation>Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp)</translation>
    </message>
    <message>
        <source>The picture could not be read.</source>
        <translation>The picture could not be read.</translation>
    </message>
    <message>
        <source>The word has no picture.</source>
        <translation>The word has no picture.</translation>
    </message>
    <message>
        <source>Export Image Panel Title</source>
        <translation>Export Picture</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>PNG Pictures (*.png)</source>
        <translation>PNG Pictures (*.png)</translation>
    </message>
    <message>
        <source>The picture could not be exported.</source>
        <translation>The picture could not be exported.</translation>
    </message>
    <message>
        <source>Set Movie</source>
        <translation>Set Movie</translation>
    </message>
    <message>
        <source>Import Movie Panel Title</source>
        <translation>Import Movie</translation>
    </message>
    <message>
        <source>Movies (*.mp4 *.m4v *.mov *.webm *.mkv *.avi *.ogv)</source>
        <translation>Movies (*.mp4 *.m4v *.mov *.webm *.mkv *.avi *.ogv)</translation>
    </message>
    <message>
        <source>The movie could not be read.</source>
        <translation>The movie could not be read.</translation>
    </message>
    <message>
        <source>The word has no movie.</source>
        <translation>The word has no movie.</translation>
    </message>
    <message>
        <source>Export Movie Panel Title</source>
        <translation>Export Movie</translation>
    </message>
    <message>
        <source>Movie</source>
        <translation>Movie</translation>
    </message>
    <message>
        <source>The movie could not be exported.</source>
        <translation>The movie could not be exported.</translation>
    </message>
    <message>
        <source>Remove Movie</source>
        <translation>Remove Movie</translation>
    </message>
    <message>
        <source>Import Image…</source>
        <translation>Import Picture…</translation>
    </message>
    <message>
        <source>Export Image…</source>
        <translation>Export Picture…</translation>
    </message>
    <message>
        <source>Import Movie…</source>
        <translation>Import Movie…</translation>
    </message>
    <message>
        <source>Export Movie…</source>
        <translation>Export Movie…</translation>
    </message>
    <message>
        <source>Import Sound for Language %@</source>
        <translation>Import Sound for %@…</translation>
    </message>
    <message>
        <source>Export Sound for Language %@</source>
        <translation>Export Sound for %@…</translation>
    </message>
    <message>
        <source>Remove Sound for Language %@</source>
        <translation>Remove Sound for %@</translation>
    </message>
    <message>
        <source>Add Word Source Label</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>Add Word Target Label</source>
        <translation>Target:</translation>
    </message>
    <message>
        <source>Add Word Comment Label</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>Add Word Flag Title</source>
        <translation>Flagged</translation>
    </message>
    <message>
        <source>Add Word Label Label</source>
        <translation>Label:</translation>
    </message>
    <message>
        <source>Add Word Picture Label</source>
        <translation>Picture:</translation>
    </message>
    <message>
        <source>Add Word Button Title</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Add Word Recorded Tooltip</source>
        <translation>Play or record the sound again</translation>
    </message>
    <message>
        <source>Add Word Record Tooltip</source>
        <translation>Record the sound</translation>
    </message>
    <message>
        <source>%@ files</source>
        <translation>%@ files</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Companion Devices</source>
        <translation>Companion Devices</translation>
    </message>
    <message>
        <source>Compressing</source>
        <translation>Compressing</translation>
    </message>
    <message>
        <source>Could not find iPhone! Go to add vocabulary page on iPhone.</source>
        <translation>Could not find iPhone! Go to add vocabulary page on iPhone.</translation>
    </message>
    <message>
        <source>Details Of A Device File (%@, %@, %@)</source>
        <translation>By %@. %@ %@</translation>
    </message>
    <message>
        <source>Download…</source>
        <translation>Download…</translation>
    </message>
    <message>
        <source>No Device Found</source>
        <translation>No Device Found</translation>
    </message>
    <message>
        <source>No Word To Submit Message</source>
        <translation>The document has no words.</translation>
    </message>
    <message>
        <source>No Word To Submit Title</source>
        <translation>Nothing to send</translation>
    </message>
    <message>
        <source>Send Document</source>
        <translation>Send Document</translation>
    </message>
    <message>
        <source>Submission Connection Error Message</source>
        <translation>Check the network connection and try again.</translation>
    </message>
    <message>
        <source>Submission Connection Error Title</source>
        <translation>No connection</translation>
    </message>
    <message>
        <source>Submission Error Message (%@)</source>
        <translation>%@</translation>
    </message>
    <message>
        <source>Submission Error Title</source>
        <translation>The document could not be sent</translation>
    </message>
    <message>
        <source>Submission Finished Message</source>
        <translation>The document was sent.</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>The file could not be downloaded.</source>
        <translation>The file could not be downloaded.</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>Uploading</translation>
    </message>
    <message>
        <source>Zip archives (*.zip)</source>
        <translation>Zip archives (*.zip)</translation>
    </message>
    <message>
        <source>All Languages</source>
        <translation>All Languages</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Download Vocabularies</source>
        <translation>Download Vocabularies</translation>
    </message>
    <message>
        <source>Failed to download file.</source>
        <translation>Failed to download file.</translation>
    </message>
    <message>
        <source>Failed to process downloaded file.</source>
        <translation>Failed to process downloaded file.</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Translation Service Invalid Pasteboard Error</source>
        <translation>There is no text to translate.</translation>
    </message>
    <message>
        <source>Translation Service No Translation Error</source>
        <translation>No translation was found in your vocabularies.</translation>
    </message>
    <message>
        <source>Add Word Service Invalid Pasteboard Error</source>
        <translation>There is no text to add as a word.</translation>
    </message>
    <message>
        <source>Add Word Service Failed Error</source>
        <translation>The word could not be added: open a vocabulary first.</translation>
    </message>
    <message>
        <source>Searching for Vocabularies</source>
        <translation>Searching for Vocabularies</translation>
    </message>
    <message>
        <source>Searching for vocabulary files…</source>
        <translation>Searching for vocabulary files…</translation>
    </message>
    <message>
        <source>Could not save: %@</source>
        <translation>Could not save: %@</translation>
    </message>
    <message>
        <source>Saved to: %@</source>
        <translation>Saved to: %@</translation>
    </message>
    <message>
        <source>Translate Selection</source>
        <translation>Translate Selection</translation>
    </message>
    <message>
        <source>Add Selection as Word</source>
        <translation>Add Selection as Word</translation>
    </message>
    <message>
        <source>Services</source>
        <translation>Services</translation>
    </message>
    <message>
        <source>No download service is set up.</source>
        <translation>No download service is set up (Downloads/baseURL in Services.conf).</translation>
    </message>
    <message>
        <source>The shared vocabularies could not be loaded.</source>
        <translation>The shared vocabularies could not be loaded.</translation>
    </message>
    <message>
        <source>import.termshare.description</source>
        <translation>Enter the sharing code of the vocabulary to import:</translation>
    </message>
    <message>
        <source>Import Words…</source>
        <translation>Import Words…</translation>
    </message>
    <message>
        <source>Import Words</source>
        <translation>Import Words</translation>
    </message>
    <message>
        <source>Word lists (*.txt *.csv *.tsv *.text)</source>
        <translation>Word lists (*.txt *.csv *.tsv *.text)</translation>
    </message>
    <message>
        <source>The study archive could not be imported.</source>
        <translation>The study archive could not be imported.</translation>
    </message>
    <message>
        <source>Downloading the shared vocabulary…</source>
        <translation>Downloading the shared vocabulary…</translation>
    </message>
    <message>
        <source>The shared vocabulary could not be downloaded.</source>
        <translation>The shared vocabulary could not be downloaded.</translation>
    </message>
    <message>
        <source>The older library could not be imported.</source>
        <translation>The older library could not be imported.</translation>
    </message>
    <message>
        <source>Export Audio Panel Prompt</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Dropbox</source>
        <translation>Dropbox</translation>
    </message>
    <message>
        <source>Synchronise Through Dropbox…</source>
        <translation>Synchronise Through Dropbox…</translation>
    </message>
    <message>
        <source>Link Dropbox Account…</source>
        <translation>Link Dropbox Account…</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Unlink</translation>
    </message>
    <message>
        <source>Linked to a Dropbox account.</source>
        <translation>Linked to a Dropbox account.</translation>
    </message>
    <message>
        <source>Waiting for the authorisation in the browser…</source>
        <translation>Waiting for the authorisation in the browser…</translation>
    </message>
    <message>
        <source>No Dropbox account linked.</source>
        <translation>No Dropbox account linked.</translation>
    </message>
    <message>
        <source>You can close this page and go back to Glossmere.</source>
        <translation>You can close this page and go back to Glossmere.</translation>
    </message>
    <message>
        <source>No Dropbox app key is set, so no Dropbox account can be linked. Set the key of your Dropbox app as the setting DropboxAppKey.</source>
        <translation>No Dropbox app key is set, so no Dropbox account can be linked. Set the key of your Dropbox app as the setting DropboxAppKey.</translation>
    </message>
    <message>
        <source>Pair with a Nearby Computer</source>
        <translation>Pair with a Nearby Computer</translation>
    </message>
    <message>
        <source>Computers nearby that run Glossmere</source>
        <translation>Computers nearby that run Glossmere</translation>
    </message>
    <message>
        <source>Pair</source>
        <translation>Pair</translation>
    </message>
    <message>
        <source>Pairing</source>
        <translation>Pairing</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Paired computers</source>
        <translation>Paired computers</translation>
    </message>
    <message>
        <source>%@ (connected)</source>
        <translation>%@ (connected)</translation>
    </message>
    <message>
        <source>Synchronisation with nearby computers is off.</source>
        <translation>Synchronisation with nearby computers is off.</translation>
    </message>
    <message>
        <source>Looking for computers nearby that run Glossmere…</source>
        <translation>Looking for computers nearby that run Glossmere…</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>Check that “%@” shows the same code, then confirm it on both computers.</source>
        <translation>Check that “%@” shows the same code, then confirm it on both computers.</translation>
    </message>
    <message>
        <source>Waiting for the other computer to confirm…</source>
        <translation>Waiting for the other computer to confirm…</translation>
    </message>
    <message>
        <source>Paired with “%@”.</source>
        <translation>Paired with “%@”.</translation>
    </message>
    <message>
        <source>The pairing was cancelled.</source>
        <translation>The pairing was cancelled.</translation>
    </message>
    <message>
        <source>Nearby computers</source>
        <translation>Nearby computers</translation>
    </message>
    <message>
        <source>Computers on this network that you paired with exchange the library directly.</source>
        <translation>Computers on this network that you paired with exchange the library directly.</translation>
    </message>
    <message>
        <source>Pair with a Nearby Computer…</source>
        <translation>Pair with a Nearby Computer…</translation>
    </message>
    <message>
        <source>Synchronise With Nearby Computers…</source>
        <translation>Synchronise With Nearby Computers…</translation>
    </message>
    <message>
        <source>Computers nearby cannot be found: the service that finds them on the network (Avahi) is not running on this computer.</source>
        <translation>Computers nearby cannot be found: the service that finds them on the network (Avahi) is not running on this computer.</translation>
    </message>
</context>
</TS>
