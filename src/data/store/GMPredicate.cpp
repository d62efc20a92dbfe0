/*
 * Turns predicate text and its arguments into a shared, unchanging tree of nodes, tests values
 * against that tree, and prints it back as text. format() first splits the text into tokens,
 * binding the arguments, then descends from OR through AND and NOT to single comparisons. A failed
 * parse yields a predicate without a tree that carries its error, and the and, or and not builders
 * hand such a predicate on unchanged. The evaluate() overloads differ in how they read a key path
 * and meet in one recursive walk. prepared() copies the tree to speed up long IN lists.
 */
#include "store/GMPredicate.h"

#include "store/KZManagedObject.h"
#include "store/PredicateFunctions.h"

namespace {

// For constants, value holds what the comparison will use and text serves error messages. For a
// Word it is the other way round: text is the key or keyword, and value is empty unless the word
// came from %K.
struct Token
{
    enum Kind { End, Word, Number, String, Symbol, Argument };
    Kind kind = End;
    QString text;
    QVariant value;
    qsizetype position = 0;
};

// Recursive descent parser for one text. A step that fails records the reason in m_problem and
// returns an invalid predicate or false, and its callers pass that straight up to parse(). The
// tokens and the read position are not reset, so an instance serves for a single parse.
class Parser
{
public:
    Parser(const QString &text, const GMPredicate::Arguments &arguments)
        : m_text(text), m_arguments(arguments)
    {}

    GMPredicate parse(GMError *error)
    {
        if (!tokenize())
            return fail(error);
        GMPredicate result = parseOr();
        if (!result.isValid())
            return fail(error);
        // A complete predicate may be followed by leftovers: in "a == 1 b" the descent stops
        // before b, and without this test the rest of the text would be dropped silently.
        if (peek().kind != Token::End) {
            m_problem = QStringLiteral("unexpected '%1'").arg(peek().text);
            return fail(error);
        }
        return result;
    }

    // Set by fail() alone. format() copies it into the predicate, so the reason is kept even when
    // the caller passed no error pointer.
    GMError m_error;

private:
    GMPredicate fail(GMError *error)
    {
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("unexpected end");
        // The two-argument arg() fills both places in one pass. Chained calls would take a "%2"
        // inside the user's format text for a placeholder.
        m_error =
            GMError(QStringLiteral("NSCocoaErrorDomain"), 2048,
                    QStringLiteral("Unable to parse the format string \"%1\": %2").arg(m_text, m_problem));
        GMError::set(error, m_error);
        return {};
    }

    // Counts one level of nesting for the lifetime of a parse step.
    class Nesting
    {
    public:
        explicit Nesting(Parser &parser) : m_parser(parser) { ++m_parser.m_depth; }
        ~Nesting() { --m_parser.m_depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        // Level 200 still passes and 201 fails. Each bracket costs one level in parseNot(): with k
        // brackets around "a == 1", parseNot() reaches k + 1 and parseExpression() k + 2, so 198
        // brackets parse and 199 do not. Long AND or OR chains are read in a loop and cost no
        // depth.
        bool tooDeep() const
        {
            if (m_parser.m_depth <= GMPredicate::kMaximumDepth)
                return false;
            m_parser.m_problem = QStringLiteral("nested too deeply");
            return true;
        }

    private:
        Parser &m_parser;
    };

    // Splits the whole text before any grammar is applied, so a bad character or a wrong argument
    // count is reported ahead of a syntax error. Every branch must move i past what it read, or
    // the loop would not end.
    bool tokenize()
    {
        qsizetype i = 0;
        int argumentIndex = 0;
        const qsizetype n = m_text.size();
        while (i < n) {
            const QChar c = m_text.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token token;
            token.position = i;
            if (c == QLatin1Char('%')) {
                qsizetype j = i + 1;
                // Length modifiers carry no meaning here, since the argument already knows its
                // type: %ld, %lld and %qd all read as %d.
                while (j < n && (m_text.at(j) == QLatin1Char('l') || m_text.at(j) == QLatin1Char('q')))
                    ++j;
                if (j >= n) {
                    m_problem = QStringLiteral("dangling %");
                    return false;
                }
                const QChar conversion = m_text.at(j);
                if (!QStringLiteral("@dikKfuK").contains(conversion)) {
                    // The first percent sign is literal and "%1" is the placeholder, so an unknown
                    // %x is reported as "unknown argument %x".
                    m_problem = QStringLiteral("unknown argument %%1").arg(conversion);
                    return false;
                }
                if (argumentIndex >= m_arguments.size()) {
                    m_problem = QStringLiteral("too few arguments");
                    return false;
                }
                // Arguments are bound strictly from left to right, one for each conversion, with
                // %K counting like the others.
                QVariant value = m_arguments.at(argumentIndex++).value();
                token.kind = conversion == QLatin1Char('K') ? Token::Word : Token::Argument;
                if (conversion == QLatin1Char('K')) {
                    token.text = value.toString();
                    // Marks the word as a key given by the caller. isKeyword() and
                    // parseExpression() look for this mark, so a key that is called "in" or "nil"
                    // stays a key instead of being read as syntax.
                    token.value = QStringLiteral("K");
                } else if (conversion == QLatin1Char('d') || conversion == QLatin1Char('i') ||
                           conversion == QLatin1Char('u')) {
                    // The conversion decides the type, not the argument: the text "12" under %d
                    // becomes the integer 12, and the integer 3 under %f becomes 3.0. %@ leaves
                    // the value as it was given.
                    token.value = QVariant(value.toLongLong());
                } else if (conversion == QLatin1Char('f')) {
                    token.value = QVariant(value.toDouble());
                } else {
                    token.value = value;
                }
                i = j + 1;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                QString s = QLatin1String(""); // '' is an empty text, not nil
                qsizetype j = i + 1;
                // A backslash makes the next character literal and is itself dropped, so 'it\'s'
                // gives it's. A LIKE pattern written inside quotes therefore needs its backslashes
                // doubled. A percent sign in here is plain text and takes no argument, so "name ==
                // '%@'" with one argument ends in "too many arguments".
                while (j < n && m_text.at(j) != c) {
                    if (m_text.at(j) == QLatin1Char('\\') && j + 1 < n)
                        ++j;
                    s.append(m_text.at(j++));
                }
                if (j >= n) {
                    m_problem = QStringLiteral("unterminated text");
                    return false;
                }
                token.kind = Token::String;
                token.value = s;
                token.text = s;
                i = j + 1;
            } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && m_text.at(i + 1).isDigit())) {
                qsizetype j = i + 1;
                bool isDouble = false;
                while (j < n && (m_text.at(j).isDigit() || m_text.at(j) == QLatin1Char('.'))) {
                    isDouble = isDouble || m_text.at(j) == QLatin1Char('.');
                    ++j;
                }
                token.kind = Token::Number;
                token.text = m_text.mid(i, j - i);
                bool ok = false;
                token.value =
                    isDouble ? QVariant(token.text.toDouble(&ok)) : QVariant(token.text.toLongLong(&ok));
                if (!ok) {
                    m_problem = QStringLiteral("bad number '%1'").arg(token.text);
                    return false;
                }
                i = j;
            } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
                       c == QLatin1Char('#')) {
                qsizetype j = i + 1;
                // Dots belong to the word, so a path like "owner.name" is one token. Keys with
                // characters outside this set, such as '@', have to come in through %K.
                while (j < n && (m_text.at(j).isLetterOrNumber() || m_text.at(j) == QLatin1Char('_') ||
                                 m_text.at(j) == QLatin1Char('.')))
                    ++j;
                token.kind = Token::Word;
                token.text = m_text.mid(i, j - i);
                i = j;
            } else {
                // Order matters, because the first match wins: the two-character symbols stand
                // before their one-character beginnings. Otherwise "a <= 3" would split into "<"
                // and "=", and the comparison would fail at "=".
                static const QStringList symbols{
                    QStringLiteral("=="), QStringLiteral("!="), QStringLiteral("<>"), QStringLiteral("<="),
                    QStringLiteral(">="), QStringLiteral("=<"), QStringLiteral("=>"), QStringLiteral("&&"),
                    QStringLiteral("||"), QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">"),
                    QStringLiteral("!"),  QStringLiteral("("),  QStringLiteral(")"),  QStringLiteral("{"),
                    QStringLiteral("}"),  QStringLiteral(","),  QStringLiteral("[")};
                bool found = false;
                for (const QString &symbol : symbols) {
                    if (m_text.mid(i, symbol.size()) == symbol) {
                        token.kind = Token::Symbol;
                        token.text = symbol;
                        i += symbol.size();
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    m_problem = QStringLiteral("unexpected character '%1'").arg(c);
                    return false;
                }
                if (token.text == QLatin1String("[")) {
                    // Comparison options, kept as one symbol token: "[cd]".
                    const qsizetype close = m_text.indexOf(QLatin1Char(']'), i);
                    if (close < 0) {
                        m_problem = QStringLiteral("unterminated options");
                        return false;
                    }
                    // i already stands behind the opening bracket, so this takes just the letters.
                    // Lower case lets "[CD]" and "[cd]" mean the same when parseComparison() looks
                    // for them.
                    token.text =
                        QStringLiteral("[") + m_text.mid(i, close - i).toLower() + QStringLiteral("]");
                    i = close + 1;
                }
            }
            m_tokens.append(token);
        }
        // The loop has already refused too few arguments, so past this point the conversions and
        // arguments match exactly in number.
        if (argumentIndex != m_arguments.size()) {
            m_problem = QStringLiteral("too many arguments");
            return false;
        }
        // The closing End token lets the grammar look at the next token without checking for the
        // end of the list.
        Token end;
        end.position = n;
        m_tokens.append(end);
        return true;
    }

    const Token &peek() const { return m_tokens.at(m_pos); }
    // Stays on the End token once it is reached, so reading on after the end keeps giving End and
    // m_pos remains a valid index for peek(). It returns a copy, which callers can keep while they
    // move on.
    Token next() { return m_tokens.at(m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos); }
    // Keywords match in any case, so "and" works like "AND". Words from %K are never keywords.
    bool isKeyword(const Token &t, const char *word) const
    {
        return t.kind == Token::Word && t.value.toString() != QLatin1String("K") &&
               t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const Token &t, const char *symbol) const
    {
        return t.kind == Token::Symbol && t.text == QLatin1String(symbol);
    }

    // The loosest level: its parts are AND groups, so "a == 1 OR b == 2 AND c == 3" becomes OR(a,
    // AND(b, c)). A single part is returned as it is, without a wrapping node.
    GMPredicate parseOr()
    {
        QList<GMPredicate> parts{parseAnd()};
        if (!parts.last().isValid())
            return {};
        while (isKeyword(peek(), "OR") || isSymbol(peek(), "||")) {
            next();
            parts.append(parseAnd());
            if (!parts.last().isValid())
                return {};
        }
        return parts.size() == 1 ? parts.first() : GMPredicate::orPredicate(parts);
    }

    GMPredicate parseAnd()
    {
        QList<GMPredicate> parts{parseNot()};
        if (!parts.last().isValid())
            return {};
        while (isKeyword(peek(), "AND") || isSymbol(peek(), "&&")) {
            next();
            parts.append(parseNot());
            if (!parts.last().isValid())
                return {};
        }
        return parts.size() == 1 ? parts.first() : GMPredicate::andPredicate(parts);
    }

    // Calls itself for a repeated NOT, and binds tighter than AND: "NOT a == 1 AND b == 2" negates
    // the first comparison alone. Every bracket also passes through here, which is why the nesting
    // is counted at this point.
    GMPredicate parseNot()
    {
        const Nesting nesting(*this);
        if (nesting.tooDeep())
            return {};
        if (isKeyword(peek(), "NOT") || isSymbol(peek(), "!")) {
            next();
            GMPredicate inner = parseNot();
            return inner.isValid() ? GMPredicate::notPredicate(inner) : GMPredicate();
        }
        return parsePrimary();
    }

    GMPredicate parsePrimary()
    {
        // Brackets group whole predicates, not values: "(a) == 1" fails at the ")" because a
        // comparison is expected inside.
        if (isSymbol(peek(), "(")) {
            next();
            GMPredicate inner = parseOr();
            if (!inner.isValid())
                return {};
            if (!isSymbol(next(), ")")) {
                m_problem = QStringLiteral("missing ')'");
                return {};
            }
            return inner;
        }
        if (isKeyword(peek(), "TRUEPREDICATE")) {
            next();
            return GMPredicate::truePredicate();
        }
        if (isKeyword(peek(), "FALSEPREDICATE")) {
            next();
            // There is no False node here: the parsed form is a Not over True, so
            // predicateFormat() prints it as "NOT (TRUEPREDICATE)".
            return GMPredicate::notPredicate(GMPredicate::truePredicate());
        }
        return parseComparison();
    }

    // Reads one side of a comparison or one element of a list. Constants, key paths and SELF may
    // stand on either side, so both "age > 5" and "5 < age" parse.
    bool parseExpression(GMPredicate::Expression *expression)
    {
        const Nesting nesting(*this);
        if (nesting.tooDeep())
            return false;
        const Token t = next();
        using Kind = GMPredicate::Expression::Kind;
        switch (t.kind) {
        case Token::Argument:
        case Token::Number:
        case Token::String:
            expression->kind = Kind::Constant;
            expression->constant = t.value;
            return true;
        case Token::Word: {
            // Has to come before the word tests below, which would turn a %K key named "no" into
            // the constant false. The key is used exactly as given, without removing a leading
            // "SELF.".
            if (t.value.toString() == QLatin1String("K")) {
                expression->kind = Kind::KeyPath;
                expression->keyPath = t.text;
                return true;
            }
            const QString upper = t.text.toUpper();
            if (upper == QLatin1String("NIL") || upper == QLatin1String("NULL")) {
                expression->kind = Kind::Constant;
                expression->constant = QVariant();
                return true;
            }
            if (upper == QLatin1String("YES") || upper == QLatin1String("TRUE")) {
                expression->kind = Kind::Constant;
                expression->constant = true;
                return true;
            }
            if (upper == QLatin1String("NO") || upper == QLatin1String("FALSE")) {
                expression->kind = Kind::Constant;
                expression->constant = false;
                return true;
            }
            if (upper == QLatin1String("SELF")) {
                expression->kind = Kind::Self;
                return true;
            }
            static const QStringList reserved{QStringLiteral("AND"),        QStringLiteral("OR"),
                                              QStringLiteral("NOT"),        QStringLiteral("IN"),
                                              QStringLiteral("LIKE"),       QStringLiteral("CONTAINS"),
                                              QStringLiteral("BEGINSWITH"), QStringLiteral("ENDSWITH")};
            // An operator word in the place of a value means that something is missing, as in "a
            // == AND b == 1". Keys with such names can be passed through %K.
            if (reserved.contains(upper)) {
                m_problem = QStringLiteral("unexpected '%1'").arg(t.text);
                return false;
            }
            expression->kind = Kind::KeyPath;
            // "SELF.name" and "name" are the same path. The prefix is five characters long, and
            // readers expect a path relative to the object.
            expression->keyPath =
                t.text.startsWith(QLatin1String("SELF.")) || t.text.startsWith(QLatin1String("self."))
                    ? t.text.mid(5)
                    : t.text;
            return true;
        }
        case Token::Symbol:
            if (t.text == QLatin1String("{")) {
                QVariantList list;
                if (isSymbol(peek(), "}")) {
                    next();
                } else {
                    for (;;) {
                        GMPredicate::Expression element;
                        // A nested list is itself a constant and is accepted, while a key path or
                        // SELF is not: the list is stored as one fixed value and never read again
                        // per object.
                        if (!parseExpression(&element) || element.kind != Kind::Constant) {
                            m_problem = QStringLiteral("a list holds constants only");
                            return false;
                        }
                        list.append(element.constant);
                        const Token sep = next();
                        if (isSymbol(sep, "}"))
                            break;
                        if (!isSymbol(sep, ",")) {
                            m_problem = QStringLiteral("missing '}'");
                            return false;
                        }
                    }
                }
                expression->kind = Kind::Constant;
                expression->constant = list;
                return true;
            }
            break;
        case Token::End:
            break;
        }
        m_problem = t.kind == Token::End ? QStringLiteral("unexpected end")
                                         : QStringLiteral("unexpected '%1'").arg(t.text);
        return false;
    }

    // Reads left side, operator, optional options and right side, in that order. The node can be
    // changed only until fromNode() takes it; after that it is shared as const.
    GMPredicate parseComparison()
    {
        auto node = std::make_shared<GMPredicate::Node>();
        node->type = GMPredicate::Type::Comparison;
        if (!parseExpression(&node->lhs))
            return {};
        const Token op = next();
        using Op = GMPredicate::Operator;
        bool negate = false;
        if (op.kind == Token::Symbol) {
            if (op.text == QLatin1String("==") || op.text == QLatin1String("="))
                node->op = Op::Equal;
            else if (op.text == QLatin1String("!=") || op.text == QLatin1String("<>"))
                node->op = Op::NotEqual;
            else if (op.text == QLatin1String("<"))
                node->op = Op::Less;
            else if (op.text == QLatin1String("<=") || op.text == QLatin1String("=<"))
                node->op = Op::LessOrEqual;
            else if (op.text == QLatin1String(">"))
                node->op = Op::Greater;
            else if (op.text == QLatin1String(">=") || op.text == QLatin1String("=>"))
                node->op = Op::GreaterOrEqual;
            else {
                m_problem = QStringLiteral("unexpected '%1'").arg(op.text);
                return {};
            }
        } else if (isKeyword(op, "IN")) {
            node->op = Op::In;
        } else if (isKeyword(op, "LIKE")) {
            node->op = Op::Like;
        } else if (isKeyword(op, "CONTAINS")) {
            node->op = Op::Contains;
        } else if (isKeyword(op, "BEGINSWITH")) {
            node->op = Op::BeginsWith;
        } else if (isKeyword(op, "ENDSWITH")) {
            node->op = Op::EndsWith;
        } else if (isKeyword(op, "NOT") && isKeyword(peek(), "IN")) {
            next();
            node->op = Op::In;
            negate = true;
        } else {
            m_problem = op.kind == Token::End ? QStringLiteral("missing operator")
                                              : QStringLiteral("unexpected '%1'").arg(op.text);
            return {};
        }
        // The options are a token of their own behind the operator, so "==[c]" and "== [c]" read
        // alike.
        if (peek().kind == Token::Symbol && peek().text.startsWith(QLatin1Char('['))) {
            const QString options = next().text;
            if (options.contains(QLatin1Char('c')))
                node->options |= GMCaseInsensitive;
            if (options.contains(QLatin1Char('d')))
                node->options |= GMDiacriticInsensitive;
        }
        if (!parseExpression(&node->rhs))
            return {};
        GMPredicate result = GMPredicate::fromNode(node);
        return negate ? GMPredicate::notPredicate(result) : result;
    }

    QString m_text;
    // A reference, not a copy: the argument list must outlive the parser. format() ensures this by
    // using the parser within its own call.
    const GMPredicate::Arguments &m_arguments;
    QList<Token> m_tokens;
    qsizetype m_pos = 0;
    int m_depth = 0;
    // The first thing to check when adding a parse step: left empty on failure, the error falls
    // back to "unexpected end".
    QString m_problem;
};

// SELF is requested with an empty key path, so every KeyPathReader has to answer an empty path
// with the object or record itself.
QVariant valueOf(const GMPredicate::Expression &e, const GMPredicate::KeyPathReader &reader)
{
    switch (e.kind) {
    case GMPredicate::Expression::Kind::Constant:
        return e.constant;
    case GMPredicate::Expression::Kind::Self:
        return reader(QString());
    case GMPredicate::Expression::Kind::KeyPath:
        return reader(e.keyPath);
    }
    return {};
}

// Tests one comparison node on values that were already read. Values of unsuitable types give
// false rather than an error, except for NotEqual, which is the plain opposite of GMValuesEqual().
bool compare(const GMPredicate::Node &n, const QVariant &lhs, const QVariant &rhs)
{
    using Op = GMPredicate::Operator;
    switch (n.op) {
    case Op::Equal:
        return GMValuesEqual(lhs, rhs, n.options);
    case Op::NotEqual:
        return !GMValuesEqual(lhs, rhs, n.options);
    case Op::Less:
    case Op::LessOrEqual:
    case Op::Greater:
    case Op::GreaterOrEqual: {
        bool comparable = false;
        const int c = GMCompareValues(lhs, rhs, n.options, &comparable);
        // Values without an order fail all four operators. So "NOT (a < 3)" is not the same as "a
        // >= 3": when a cannot be compared with 3, the first is true and the second false.
        if (!comparable)
            return false;
        return n.op == Op::Less          ? c < 0
               : n.op == Op::LessOrEqual ? c <= 0
               : n.op == Op::Greater     ? c > 0
                                         : c >= 0;
    }
    case Op::In: {
        // The set made by prepared() stands in for the whole list, so a left side that is not an
        // object ID cannot be a member. The set knows nothing of case or diacritics, hence the
        // test that no options are given.
        if (n.members && !n.options) {
            const QVariant v = GMNormalizedValue(lhs);
            return v.metaType() == QMetaType::fromType<GMManagedObjectID>() &&
                   n.members->contains(v.value<GMManagedObjectID>());
        }
        QVariantList list;
        if (GMCollectionValue(rhs, &list)) {
            for (const QVariant &element : list) {
                if (GMValuesEqual(lhs, element, n.options))
                    return true;
            }
            return false;
        }
        // Between two texts IN looks for a part: 'ell' IN 'hello' is true. It is CONTAINS with its
        // sides swapped.
        if (lhs.metaType().id() == QMetaType::QString && rhs.metaType().id() == QMetaType::QString)
            return GMFoldString(rhs.toString(), n.options).contains(GMFoldString(lhs.toString(), n.options));
        return false;
    }
    case Op::Like:
    case Op::Contains:
    case Op::BeginsWith:
    case Op::EndsWith: {
        if (lhs.metaType().id() != QMetaType::QString || rhs.metaType().id() != QMetaType::QString ||
            GMValueIsNull(lhs) || GMValueIsNull(rhs))
            return false;
        // LIKE receives the unfolded pattern and the options, while the other text operators fold
        // both sides first and then compare exactly.
        if (n.op == Op::Like)
            return GMLikeMatch(lhs.toString(), rhs.toString(), n.options);
        const QString a = GMFoldString(lhs.toString(), n.options);
        const QString b = GMFoldString(rhs.toString(), n.options);
        return n.op == Op::Contains     ? a.contains(b)
               : n.op == Op::BeginsWith ? a.startsWith(b)
                                        : a.endsWith(b);
    }
    }
    return false;
}

// Walks the tree and stops at the first child that settles the result, so the remaining key paths
// are not read. An And without children is true, an Or without children is false, and a Not must
// have one child.
bool evaluateNode(const GMPredicate &p, const GMPredicate::KeyPathReader &reader)
{
    // A child without a tree is either an empty predicate, which matches everything, or a failed
    // parse, which matches nothing.
    if (!p.isValid())
        return !p.isParseFailure();
    const auto &n = p.node();
    switch (n.type) {
    case GMPredicate::Type::True:
        return true;
    case GMPredicate::Type::False:
        return false;
    case GMPredicate::Type::And:
        for (const auto &child : n.children) {
            if (!evaluateNode(child, reader))
                return false;
        }
        return true;
    case GMPredicate::Type::Or:
        for (const auto &child : n.children) {
            if (evaluateNode(child, reader))
                return true;
        }
        return false;
    case GMPredicate::Type::Not:
        return !evaluateNode(n.children.first(), reader);
    case GMPredicate::Type::Comparison:
        return compare(n, valueOf(n.lhs, reader), valueOf(n.rhs, reader));
    }
    return false;
}

// Calls itself for list elements, so a list prints as {1, "a", nil}. Null is tested first and
// booleans before normalisation, which gives nil and YES or NO their own spelling.
QString constantText(const QVariant &value)
{
    if (GMValueIsNull(value))
        return QStringLiteral("nil");
    QVariantList list;
    if (GMCollectionValue(value, &list)) {
        QStringList parts;
        for (const QVariant &v : list)
            parts.append(constantText(v));
        return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
    }
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    const QVariant v = GMNormalizedValue(value);
    if (v.metaType().id() == qMetaTypeId<GMManagedObjectID>())
        return v.value<GMManagedObjectID>().URIString();
    if (v.metaType().id() == QMetaType::QString)
        return QStringLiteral("\"") + v.toString() + QStringLiteral("\"");
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODateWithMs);
    return v.toString();
}

QString expressionText(const GMPredicate::Expression &e)
{
    switch (e.kind) {
    case GMPredicate::Expression::Kind::Self:
        return QStringLiteral("SELF");
    case GMPredicate::Expression::Kind::KeyPath:
        return e.keyPath;
    case GMPredicate::Expression::Kind::Constant:
        return constantText(e.constant);
    }
    return {};
}

} // namespace

GMPredicate GMPredicate::format(const QString &format, const Arguments &arguments, GMError *error)
{
    Parser parser(format, arguments);
    GMPredicate result = parser.parse(error);
    // This separates a failed parse from GMPredicate(): neither has a tree, but only the failure
    // carries an error and matches nothing. An empty text is a failure too, since a comparison is
    // expected.
    if (!result.isValid())
        result.m_failure = std::make_shared<const GMError>(parser.m_error);
    return result;
}

// Takes the node without checking it. A null node gives the same result as GMPredicate(), which
// matches everything.
GMPredicate GMPredicate::fromNode(std::shared_ptr<const Node> node)
{
    GMPredicate result;
    result.d = std::move(node);
    return result;
}

static GMPredicate makePredicate(std::shared_ptr<GMPredicate::Node> node)
{
    return GMPredicate::fromNode(std::move(node));
}

GMPredicate GMPredicate::truePredicate()
{
    auto node = std::make_shared<Node>();
    node->type = Type::True;
    return makePredicate(node);
}

// Returns the first failed operand with its error, so a bad part is still reported after
// combining. An empty list gives a predicate that matches everything.
GMPredicate GMPredicate::andPredicate(const QList<GMPredicate> &predicates)
{
    for (const GMPredicate &predicate : predicates) {
        if (predicate.isParseFailure())
            return predicate;
    }
    auto node = std::make_shared<Node>();
    node->type = Type::And;
    node->children = predicates;
    return makePredicate(node);
}

// Without the check, a failed part would merely count as false and its error would be lost behind
// the other parts. An empty list gives a predicate that matches nothing.
GMPredicate GMPredicate::orPredicate(const QList<GMPredicate> &predicates)
{
    for (const GMPredicate &predicate : predicates) {
        if (predicate.isParseFailure())
            return predicate;
    }
    auto node = std::make_shared<Node>();
    node->type = Type::Or;
    node->children = predicates;
    return makePredicate(node);
}

GMPredicate GMPredicate::notPredicate(const GMPredicate &predicate)
{
    // A failed predicate matches nothing, so negating it in a node would make it match everything.
    // Handing it back keeps both the error and the refusal.
    if (predicate.isParseFailure())
        return predicate;
    auto node = std::make_shared<Node>();
    node->type = Type::Not;
    node->children = {predicate};
    return makePredicate(node);
}

// Builds the node directly, without parsing: the key path is taken literally, and the value needs
// no quoting or escaping. The right side is a Constant by the default of Expression.
GMPredicate GMPredicate::comparison(const QString &keyPath, Operator op, const QVariant &value, int options)
{
    auto node = std::make_shared<Node>();
    node->type = Type::Comparison;
    node->op = op;
    node->options = options;
    node->lhs.kind = Expression::Kind::KeyPath;
    node->lhs.keyPath = keyPath;
    node->rhs.constant = value;
    return makePredicate(node);
}

// The other two overloads end up here. Failure is tested before the missing tree, because a failed
// predicate has no tree either and would otherwise match everything.
bool GMPredicate::evaluate(const KeyPathReader &reader) const
{
    if (m_failure)
        return false;
    return !d || evaluateNode(*this, reader);
}

bool GMPredicate::evaluate(const KZManagedObject *object) const
{
    return evaluate([object](const QString &keyPath) {
        // The variant type used for objects, here and in GMPredicateArgument, is the non-const
        // pointer, so the const is removed to let "SELF == %@" compare equal types. The object
        // must not be null, as other key paths are read through it.
        if (keyPath.isEmpty())
            return QVariant::fromValue(const_cast<KZManagedObject *>(object));
        return object->valueForKeyPath(keyPath);
    });
}

bool GMPredicate::evaluate(const QVariantMap &record) const
{
    return evaluate([&record](const QString &keyPath) {
        if (keyPath.isEmpty())
            return QVariant(record);
        // Goes one key at a time: for "a.b" in {a: {b: 1}} it holds the record, then the inner
        // map, then 1. A missing key gives an empty variant, whose toMap() is an empty map, so the
        // rest of the path stays empty.
        QVariant current = record;
        for (const QString &key : keyPath.split(QLatin1Char('.'))) {
            // A record may hold managed objects among its values. From there on, keys are read
            // from the object, and a null object ends in an empty value.
            if (current.metaType().id() == qMetaTypeId<KZManagedObject *>()) {
                auto *object = current.value<KZManagedObject *>();
                current = object ? object->value(key) : QVariant();
                continue;
            }
            current = current.toMap().value(key);
        }
        return current;
    });
}

GMPredicate GMPredicate::prepared() const
{
    if (!d)
        return *this;
    constexpr qsizetype kShortList = 16;
    switch (d->type) {
    case Type::And:
    case Type::Or:
    case Type::Not: {
        // Nodes are shared between copies of a predicate, so the children are replaced in a copy
        // and the original stays as it was.
        auto node = std::make_shared<Node>(*d);
        for (GMPredicate &child : node->children)
            child = child.prepared();
        return fromNode(node);
    }
    case Type::Comparison: {
        QVariantList list;
        // A set is made just for a fixed list of more than 16 elements without options: 16 are
        // still searched one by one, 17 are hashed. A right side that is a key path can differ
        // from object to object and cannot be collected ahead.
        if (d->op != Operator::In || d->options || d->rhs.kind != Expression::Kind::Constant ||
            !GMCollectionValue(d->rhs.constant, &list) || list.size() <= kShortList)
            return *this;
        auto members = std::make_shared<QSet<GMManagedObjectID>>();
        members->reserve(list.size());
        for (const QVariant &element : list) {
            // One element that is not an object ID gives up the whole set. compare() does not look
            // at the list once members is set, so that element would never match.
            const QVariant v = GMNormalizedValue(element);
            if (v.metaType() != QMetaType::fromType<GMManagedObjectID>())
                return *this;
            members->insert(v.value<GMManagedObjectID>());
        }
        auto node = std::make_shared<Node>(*d);
        node->members = std::move(members);
        return fromNode(node);
    }
    default:
        return *this;
    }
}

QString GMPredicate::predicateFormat() const
{
    if (!d)
        return QStringLiteral("TRUEPREDICATE");
    switch (d->type) {
    case Type::True:
        return QStringLiteral("TRUEPREDICATE");
    case Type::False:
        return QStringLiteral("FALSEPREDICATE");
    case Type::And:
    case Type::Or: {
        QStringList parts;
        for (const auto &child : d->children) {
            // AND and OR children get brackets even where precedence would not need them, as in
            // "(a == 1 AND b == 2) OR c == 3". Not brings its own brackets, and comparisons need
            // none.
            const bool compound = child.type() == Type::And || child.type() == Type::Or;
            parts.append(compound ? QStringLiteral("(") + child.predicateFormat() + QStringLiteral(")")
                                  : child.predicateFormat());
        }
        return parts.join(d->type == Type::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }
    case Type::Not:
        return QStringLiteral("NOT (") + d->children.first().predicateFormat() + QStringLiteral(")");
    case Type::Comparison: {
        // Indexed by the number of the operator, so the order must follow the Operator enum: In is
        // 6 and finds "IN". A new operator needs its name at the same place.
        static const char *names[] = {
            "==", "!=", "<", "<=", ">", ">=", "IN", "LIKE", "CONTAINS", "BEGINSWITH", "ENDSWITH"};
        QString op = QString::fromLatin1(names[int(d->op)]);
        if (d->options) {
            op += QStringLiteral("[");
            if (d->options & GMCaseInsensitive)
                op += QLatin1Char('c');
            if (d->options & GMDiacriticInsensitive)
                op += QLatin1Char('d');
            op += QStringLiteral("]");
        }
        return expressionText(d->lhs) + QLatin1Char(' ') + op + QLatin1Char(' ') + expressionText(d->rhs);
    }
    }
    return {};
}

// Puts a backslash before each special character in a single pass, so added backslashes are not
// escaped again: a*b becomes a\*b. Pass the result as a %@ argument; within quotes in the format
// text the tokenizer would remove the backslashes.
QString GMPredicate::escapedLikePattern(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('\\'))
            result.append(QLatin1Char('\\'));
        result.append(c);
    }
    return result;
}
