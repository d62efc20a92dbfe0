#pragma once

#include "foundation/log/GMError.h"
#include "store/GMManagedObjectID.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <type_traits>

class KZManagedObject;

// One argument of a predicate format: objects, object lists, IDs, texts, numbers, dates and
// plain variants convert implicitly, so GMPredicate::format("page IN %@", {pages}) reads well.
class GMPredicateArgument
{
public:
    GMPredicateArgument(const QVariant &value) : m_value(value) {}
    GMPredicateArgument(const QString &value) : m_value(value) {}
    GMPredicateArgument(const char *value) : m_value(QString::fromUtf8(value)) {}
    GMPredicateArgument(int value) : m_value(value) {}
    GMPredicateArgument(qint64 value) : m_value(qlonglong(value)) {}
    GMPredicateArgument(double value) : m_value(value) {}
    GMPredicateArgument(bool value) : m_value(value) {}
    GMPredicateArgument(const QDateTime &value) : m_value(value) {}
    GMPredicateArgument(const QStringList &value) : m_value(value) {}
    GMPredicateArgument(const QVariantList &value) : m_value(value) {}
    GMPredicateArgument(const GMManagedObjectID &value) : m_value(QVariant::fromValue(value)) {}
    GMPredicateArgument(std::nullptr_t) {}
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<KZManagedObject, T>>>
    GMPredicateArgument(T *object) : m_value(QVariant::fromValue(static_cast<KZManagedObject *>(object)))
    {}
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<KZManagedObject, T>>>
    GMPredicateArgument(const QList<T *> &objects)
    {
        QVariantList list;
        for (T *object : objects)
            list.append(QVariant::fromValue(static_cast<KZManagedObject *>(object)));
        m_value = list;
    }
    GMPredicateArgument(const QList<GMManagedObjectID> &ids)
    {
        QVariantList list;
        for (const auto &id : ids)
            list.append(QVariant::fromValue(id));
        m_value = list;
    }
    GMPredicateArgument(const QList<int> &numbers)
    {
        QVariantList list;
        for (int n : numbers)
            list.append(n);
        m_value = list;
    }

    const QVariant &value() const { return m_value; }

private:
    QVariant m_value;
};

// A filter on objects, parsed from the platform's predicate text: key paths, comparisons
// (==, =, !=, <, <=, >, >=, IN, LIKE, CONTAINS, BEGINSWITH, ENDSWITH with [c], [d], [cd]),
// AND/&&, OR/||, NOT/!, nil/NULL, YES/NO, quoted texts, numbers and the arguments %@, %d,
// %i, %ld, %f and %K (a key). Immutable and cheap to copy.
class GMPredicate
{
public:
    enum class Type { True, False, And, Or, Not, Comparison };
    enum class Operator {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        In,
        Like,
        Contains,
        BeginsWith,
        EndsWith
    };

    struct Expression
    {
        enum class Kind { Self, KeyPath, Constant };
        Kind kind = Kind::Constant;
        QString keyPath;
        QVariant constant;
    };

    struct Node
    {
        Type type = Type::True;
        QList<GMPredicate> children;
        Operator op = Operator::Equal;
        int options = 0;
        Expression lhs;
        Expression rhs;
        // For IN over a long list of objects: its members' IDs, made by prepared().
        std::shared_ptr<const QSet<GMManagedObjectID>> members;
    };

    using Arguments = QList<GMPredicateArgument>;
    using KeyPathReader = std::function<QVariant(const QString &keyPath)>;

    GMPredicate() = default;
    // An invalid predicate when the text cannot be parsed (the error says where); it keeps
    // the error, matches nothing, and fetches and counts refuse it with that error.
    static GMPredicate format(const QString &format, const Arguments &arguments = {},
                              GMError *error = nullptr);
    static GMPredicate truePredicate();
    static GMPredicate andPredicate(const QList<GMPredicate> &predicates);
    static GMPredicate orPredicate(const QList<GMPredicate> &predicates);
    static GMPredicate notPredicate(const GMPredicate &predicate);
    static GMPredicate comparison(const QString &keyPath, Operator op, const QVariant &value,
                                  int options = 0);

    // Builds a predicate from a parsed or hand-made node.
    static GMPredicate fromNode(std::shared_ptr<const Node> node);

    bool isValid() const { return bool(d); }
    bool isParseFailure() const { return bool(m_failure); }
    GMError parseError() const { return m_failure ? *m_failure : GMError(); }
    const Node &node() const { return *d; }
    Type type() const { return d ? d->type : Type::True; }

    bool evaluate(const KZManagedObject *object) const;
    // Plain key-value records: a key path walks nested maps.
    bool evaluate(const QVariantMap &record) const;
    bool evaluate(const KeyPathReader &reader) const;

    // The same predicate for evaluating many objects at once: IN over a long list of objects
    // looks its members up by ID. Objects' IDs change when they are saved, so it is made for
    // one fetch or count and not kept.
    GMPredicate prepared() const;

    // The predicate as text, constants quoted: readable in logs and test failures.
    QString predicateFormat() const;

    // User text made safe for a LIKE pattern: its '*', '?' and '\' match only themselves.
    static QString escapedLikePattern(const QString &text);

    // Deeper nesting is a parse error: a stored text must not exhaust the stack.
    static constexpr int kMaximumDepth = 200;

private:
    std::shared_ptr<const Node> d;
    std::shared_ptr<const GMError> m_failure;
};

Q_DECLARE_METATYPE(GMPredicate)
