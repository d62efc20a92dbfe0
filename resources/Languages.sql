-- The language catalogue of the resource bundle, built into Languages.sqlite by the build.
-- The schema is fixed; scripts/generate-languages adds the catalogue's rows below it.
CREATE TABLE IF NOT EXISTS "Languages" ("languageCode" TEXT PRIMARY KEY,"englishName" TEXT,"accentSensitive" INTEGER DEFAULT 0,"caseSensitive" INTEGER DEFAULT 0,"facultativeDeterminents" TEXT,"punctuationSensitive" INTEGER DEFAULT 0,"spaceSensitive" INTEGER DEFAULT 0,"voiceIdentifier" TEXT, name text);
CREATE TABLE IF NOT EXISTS "Synonyms" ( "languageCode" TEXT REFERENCES "Languages"("languageCode") NOT NULL,"synonymCode" TEXT,"name" TEXT NOT NULL, PRIMARY KEY (languageCode, synonymCode));
