#pragma once

class GMOperationQueue;
class LernixDocument;
class LernixIOSDevice;
class QWidget;

// Sends the document to a companion device: exports it as an older package into the temporary
// folder on the queue, counts its words and media, and opens the device's submission sheet on
// the window.
void GMSendDocumentToDevice(LernixDocument *document, LernixIOSDevice *device, QWidget *window,
                            GMOperationQueue *queue);

// Sends the document to the public collection of the submission server named in the settings.
void GMSubmitDocument(LernixDocument *document, QWidget *window, GMOperationQueue *queue);
