#pragma once

#include <QString>
#include <QVariant>

class GMEntityDescription;

// Storage kinds, numbered as the platform's attribute type codes (entity JSON writes them).
enum class GMAttributeType {
    Undefined = 0,
    Integer16 = 100,
    Integer32 = 200,
    Integer64 = 300,
    Decimal = 400,
    Double = 500,
    Float = 600,
    String = 700,
    Boolean = 800,
    Date = 900,
    Binary = 1000,
    Transformable = 1800,
    ObjectID = 2000,
};

class GMAttributeDescription
{
public:
    GMAttributeDescription(const QString &name, GMAttributeType type);

    const QString &name() const { return m_name; }
    GMAttributeType attributeType() const { return m_type; }
    QString attributeTypeName() const;
    GMEntityDescription *entity() const { return m_entity; }

    QVariant defaultValue() const { return m_defaultValue; }
    GMAttributeDescription &setDefaultValue(const QVariant &value);
    bool isTransient() const { return m_transient; }
    GMAttributeDescription &setTransient(bool transient);
    bool isOptional() const { return m_optional; }
    GMAttributeDescription &setOptional(bool optional);

    QString valueTransformerName() const { return m_transformerName; }
    // Values go to the store through the value transformer registered under this name (looked
    // up when used); without one they are kept in Qt's own data stream form.
    GMAttributeDescription &setValueTransformerName(const QString &name);
    QByteArray transformedValue(const QVariant &value) const;
    QVariant reverseTransformedValue(const QByteArray &data) const;

    bool isNumeric() const;
    bool isInteger() const;

    // The value as this attribute keeps it in memory, or false when the value has the wrong
    // kind (a text for a number, a number out of a 16-bit range, ...). Null stays null.
    bool coerce(const QVariant &value, QVariant *result) const;

private:
    friend class GMEntityDescription;
    QString m_name;
    GMAttributeType m_type;
    GMEntityDescription *m_entity = nullptr;
    QVariant m_defaultValue;
    bool m_transient = false;
    bool m_optional = true;
    QString m_transformerName;
};
