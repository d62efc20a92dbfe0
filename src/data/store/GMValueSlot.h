#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QVariant>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

// A value slot the row leaves empty until asked (bytes columns are not read with the row).
struct GMUnloadedValue
{
    bool operator==(const GMUnloadedValue &) const { return true; }
};
Q_DECLARE_METATYPE(GMUnloadedValue)

// One value of an object or of a store's row, in half the room of a QVariant: a word has a
// slot for each of its 21 properties, most of them empty or a number, and half a million
// words held them at 32 bytes each. Numbers, flags, pointers and the unloaded mark stay in
// the slot; a text in a QString of its own, every other value in a QVariant of its own.
// Reads as the QVariant it was made from.
class GMValueSlot
{
public:
    GMValueSlot() noexcept = default;
    GMValueSlot(const QVariant &value) { assign(value); }
    GMValueSlot(QVariant &&value) { assign(std::move(value)); }
    GMValueSlot(const GMValueSlot &other) : m_payload(other.m_payload), m_type(other.m_type)
    {
        if (other.boxed())
            m_payload = reinterpret_cast<quintptr>(new QVariant(*other.box()));
        else if (other.text())
            m_payload = reinterpret_cast<quintptr>(new QString(*other.text()));
    }
    GMValueSlot(GMValueSlot &&other) noexcept
        : m_payload(std::exchange(other.m_payload, 0)), m_type(std::exchange(other.m_type, 0))
    {}
    GMValueSlot &operator=(const GMValueSlot &other)
    {
        if (this != &other) {
            GMValueSlot copy(other);
            swap(copy);
        }
        return *this;
    }
    GMValueSlot &operator=(GMValueSlot &&other) noexcept
    {
        GMValueSlot moved(std::move(other));
        swap(moved);
        return *this;
    }
    GMValueSlot &operator=(const QVariant &value)
    {
        GMValueSlot made(value);
        swap(made);
        return *this;
    }
    GMValueSlot &operator=(QVariant &&value)
    {
        GMValueSlot made(std::move(value));
        swap(made);
        return *this;
    }
    ~GMValueSlot()
    {
        if (boxed())
            delete box();
        else if (text())
            delete text();
    }
    void swap(GMValueSlot &other) noexcept
    {
        std::swap(m_payload, other.m_payload);
        std::swap(m_type, other.m_type);
    }

    operator QVariant() const & { return toVariant(); }
    operator QVariant() && { return takeVariant(); }
    QVariant toVariant() const
    {
        if (!m_type)
            return {};
        if (boxed())
            return *box();
        if (text())
            return *text();
        return QVariant(metaType(), &m_payload);
    }
    // The value, the slot left empty.
    QVariant takeVariant()
    {
        if (!boxed()) {
            QVariant value = text() ? QVariant(std::move(*text())) : toVariant();
            *this = GMValueSlot();
            return value;
        }
        QVariant value = std::move(*box());
        *this = GMValueSlot();
        return value;
    }

    bool isValid() const { return m_type != 0; }
    bool isNull() const
    {
        if (!m_type)
            return true;
        if (boxed())
            return box()->isNull();
        if (text())
            return false;
        return (metaType().flags() & QMetaType::IsPointer) && m_payload == 0;
    }
    QMetaType metaType() const
    {
        if (boxed())
            return box()->metaType();
        if (text())
            return QMetaType::fromType<QString>();
        return QMetaType(reinterpret_cast<const QtPrivate::QMetaTypeInterface *>(m_type));
    }
    int typeId() const { return metaType().id(); }
    int userType() const { return typeId(); }
    // The value in place when it is of this type and held in the slot (numbers, pointers).
    template <typename T> const T *inPlace() const
    {
        static_assert(sizeof(T) <= sizeof(quintptr));
        return m_type > Text && metaType() == QMetaType::fromType<T>()
                   ? reinterpret_cast<const T *>(&m_payload)
                   : nullptr;
    }
    template <typename T> T value() const
    {
        if constexpr (std::is_same_v<T, QString>) {
            if (text())
                return *text();
        }
        return boxed() ? box()->value<T>() : toVariant().value<T>();
    }
    QString toString() const
    {
        return text() ? *text() : boxed() ? box()->toString() : toVariant().toString();
    }
    QByteArray toByteArray() const { return boxed() ? box()->toByteArray() : toVariant().toByteArray(); }
    qlonglong toLongLong(bool *ok = nullptr) const { return toVariant().toLongLong(ok); }
    int toInt(bool *ok = nullptr) const { return toVariant().toInt(ok); }
    double toDouble(bool *ok = nullptr) const { return toVariant().toDouble(ok); }
    bool toBool() const { return toVariant().toBool(); }
    QDateTime toDateTime() const { return toVariant().toDateTime(); }

private:
    static bool heldInPlace(const QVariant &value)
    {
        const QMetaType type = value.metaType();
        if (!type.isValid() || type.sizeOf() > qsizetype(sizeof(quintptr)))
            return false;
        if (type.flags() & QMetaType::IsPointer)
            return true;
        // A null number (made of its type alone) keeps its QVariant, to read back null.
        if (value.isNull())
            return false;
        switch (type.id()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return type == QMetaType::fromType<GMUnloadedValue>();
        }
    }
    template <typename Variant> void assign(Variant &&value)
    {
        if (!value.isValid())
            return;
        if (heldInPlace(value)) {
            const QMetaType type = value.metaType();
            std::memcpy(&m_payload, value.constData(), size_t(type.sizeOf()));
            m_type = reinterpret_cast<quintptr>(type.iface());
            return;
        }
        // A text takes two thirds of a variant's room alone (a null text of its type alone stays
        // a variant, to read back null).
        if (value.metaType() == QMetaType::fromType<QString>() && !value.isNull()) {
            m_payload = reinterpret_cast<quintptr>(new QString(value.toString()));
            m_type = Text;
            return;
        }
        m_payload = reinterpret_cast<quintptr>(new QVariant(std::forward<Variant>(value)));
        m_type = Boxed;
    }
    bool boxed() const { return m_type == Boxed; }
    QVariant *box() const { return reinterpret_cast<QVariant *>(m_payload); }
    QString *text() const { return m_type == Text ? reinterpret_cast<QString *>(m_payload) : nullptr; }

    static constexpr quintptr Boxed = 1;
    static constexpr quintptr Text = 2;
    // In place: the bytes of the value. Boxed: its QVariant. Text: its QString.
    quintptr m_payload = 0;
    // In place: the value's type (its QMetaType's interface, an address above Text); Boxed;
    // Text; 0: no value.
    quintptr m_type = 0;
};

static_assert(sizeof(GMValueSlot) * 2 == sizeof(QVariant));

using GMValueSlots = std::vector<GMValueSlot>;
