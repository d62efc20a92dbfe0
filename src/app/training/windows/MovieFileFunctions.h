#pragma once

#include <memory>

class GMDocumentMedia;
class GMWord;
class QTemporaryFile;

// The word's movie as a private temporary file a player can open, named with the movie's
// suffix; null when the word has no movie or it cannot be written. The file goes with the
// returned object.
std::unique_ptr<QTemporaryFile> GMWriteMovieToTemporaryFile(GMWord *word, GMDocumentMedia *media);
