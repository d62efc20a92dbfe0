#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>

class GMKeyedArchiver;

// An object that writes itself into a keyed archive, as the older format's records do.
// Put into a QVariant as a GMCodingPointer; the archiver writes one object for each
// distinct pointer, so a record referenced twice is stored once.
class GMCoding
{
public:
    virtual ~GMCoding() = default;
    // The class name recorded in the archive ("LernixWord").
    virtual QString archiveClassName() const = 0;
    // The recorded class chain, most derived first; the default is the class and NSObject.
    virtual QStringList archiveClassChain() const;
    virtual void encodeWithCoder(GMKeyedArchiver &coder) const = 0;
};

using GMCodingPointer = std::shared_ptr<const GMCoding>;

Q_DECLARE_METATYPE(GMCodingPointer)
