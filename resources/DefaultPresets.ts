<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The names of the default presets, by the keys that DefaultPresets.xml gives as "Name". -->
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>DefaultPresets</name>
    <message>
        <source>DefaultPresetWritten</source>
        <translation>Written Test</translation>
    </message>
    <message>
        <source>DefaultPresetMultipleChoice</source>
        <translation>Multiple Choice</translation>
    </message>
    <message>
        <source>DefaultPresetLearningCards</source>
        <translation>Learning Cards</translation>
    </message>
    <message>
        <source>DefaultPresetSlideshow</source>
        <translation>Slideshow</translation>
    </message>
</context>
</TS>
