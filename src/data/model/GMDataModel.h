#pragma once

#include <QString>
#include <memory>

class GMManagedObjectModel;

// The one vocabulary model: every store of documents, the library's included, uses it, and
// fetches answer instances of the entity classes.
class GMDataModel
{
public:
    // Built once, on first use, and kept for the life of the process.
    static const GMManagedObjectModel *sharedModel();
    // A fresh copy of the same model, for code that must own its model.
    static std::unique_ptr<GMManagedObjectModel> makeModel();

    static QString resourceName() { return QStringLiteral("Glossmere"); }
    static QString resourceExtension() { return QStringLiteral("momd"); }
};
