#pragma once

#include "foundation/text/KZNSXMLParserGeneric.h"
#include "foundation/threads/KZConcurrentOperation.h"

#include <QPointer>
#include <QString>

class GMManagedObjectContext;

// Writes a synonyms XML file into the library's languages: each "group" is the language of
// its "code", each "language" element inside it that language's name in the language "lang".
// The operation is finished by the end (or the failure) of a parse it serves as the delegate of; its own run
// does nothing. It saves nothing: the owner of the context does, on the context's queue.
class SynonymDatabaseGenerator : public KZConcurrentOperation, public KZNSXMLParserGeneric
{
    Q_OBJECT

public:
    explicit SynonymDatabaseGenerator(GMManagedObjectContext *context = nullptr)
        : m_managedObjectContext(context)
    {}

    // Whether the library's main context holds fewer than 30 languages.
    static bool checkNeedsGeneration();
    static bool checkNeedsGeneration(GMManagedObjectContext *context);

    GMManagedObjectContext *managedObjectContext() const { return m_managedObjectContext; }
    void setManagedObjectContext(GMManagedObjectContext *context) { m_managedObjectContext = context; }
    QString languageCode() const { return m_languageCode; }
    void setLanguageCode(const QString &languageCode) { m_languageCode = languageCode; }
    QString synonymCode() const { return m_synonymCode; }
    void setSynonymCode(const QString &synonymCode) { m_synonymCode = synonymCode; }
    QString content() const { return m_content; }

    void main() override {}

    void parserDidEndDocument(QXmlStreamReader &parser) override;
    void parserDidStartElement(QXmlStreamReader &parser, const QString &elementName,
                               const QString &namespaceURI, const QString &qualifiedName,
                               const QHash<QString, QString> &attributes) override;
    void parserDidEndElement(QXmlStreamReader &parser, const QString &elementName,
                             const QString &namespaceURI, const QString &qualifiedName) override;
    void parserFoundCharacters(QXmlStreamReader &parser, const QString &string) override;
    void parserFoundCDATA(QXmlStreamReader &parser, const QByteArray &CDATABlock) override;
    // A file that cannot be read to its end finishes the operation with the error, so the
    // queue that waits for it does not wait for ever.
    void parserErrorOccurred(const GMError &error) override;

private:
    void writeEntry(const QString &name);

    QPointer<GMManagedObjectContext> m_managedObjectContext;
    QString m_languageCode;
    QString m_synonymCode;
    QString m_content;
};
