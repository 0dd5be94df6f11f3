/*
 * Carries out one request about the auto-receive rules: listing them, adding one, or removing one
 * by its number, and saving the whole list after each change. Apply works on rules already in
 * memory. ApplyToFile first loads them from the file. Answer decodes a request that arrived as
 * bytes and encodes its reply.
 */
#include "core/rulesedit.h"

#include "base/privatefiles.h"
#include "base/onelinetext.h"
#include "receive/autoreceiverules.h"

#include <QFileInfo>

namespace vantrel::rulesedit {

namespace {

// One line per rule, its fields separated by tabs so that scripts can cut them apart. A host
// may be the name a peer was known by, so no field keeps a tab or a line break of its own.
QString Line(qsizetype index, const AutoReceiveRule& rule)
{
    // Rules are numbered from 1 for the user, so index 0 prints as rule 1.
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
        .arg(index + 1)
        .arg(rule.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"),
             OneLineText(rule.host), OneLineText(rule.saveFolder), rule.BandLimitText());
}

// Exit code 1 and no output; the text goes to the error stream with the program's prefix.
RulesReply Failure(const QString& text)
{
    return {1, {}, QStringLiteral("Vantrel: %1\n").arg(text)};
}

RulesReply Saved(const AutoReceiveRules& rules, const QString& file, const QString& done)
{
    // Exit code 0 and the confirmation are given only once the whole list has been written.
    if (!rules.Save(file))
        return Failure(QStringLiteral("cannot write %1.").arg(file));
    return {0, done, {}};
}

} // namespace

RulesReply Apply(AutoReceiveRules& rules, const RulesRequest& request, const QString& file)
{
    const auto& list = rules.rules();
    switch (request.kind) {
    case RulesRequest::Kind::List: {
        RulesReply reply;
        for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
            reply.output += Line(i, list[size_t(i)]);
        // An empty list prints nothing on standard output; the note goes to the error stream
        // instead.
        if (list.empty())
            reply.errors = QStringLiteral("Vantrel: there are no auto-receive rules.\n");
        return reply;
    }
    case RulesRequest::Kind::Add: {
        const AutoReceiveRules::Check check =
            rules.Add({request.host, request.saveFolder, request.bandLimit});
        if (check != AutoReceiveRules::Check::Ok)
            return Failure(AutoReceiveRules::CheckMessage(check).text);
        // The new rule is read as the last entry of the list: with three rules before the add, it
        // is reported as rule 4.
        const qsizetype index = qsizetype(list.size()) - 1;
        return Saved(rules, file, QStringLiteral("Added rule ") + Line(index, list.back()));
    }
    case RulesRequest::Kind::Remove: {
        // Numbers count from 1: with three rules, 1 to 3 are accepted and 0 or 4 are refused.
        if (request.number < 1 || request.number > qint64(list.size())) {
            return Failure(QStringLiteral("there is no rule %1; there are %2 rules.")
                               .arg(request.number)
                               .arg(list.size()));
        }
        const qsizetype index = qsizetype(request.number - 1);
        // The line is built before Delete, while the rule is still at that index.
        const QString removed = Line(index, list[size_t(index)]);
        rules.Delete(int(index));
        return Saved(rules, file, QStringLiteral("Removed rule ") + removed);
    }
    }
    // Reached only for a kind that none of the cases names.
    return Failure(QStringLiteral("unknown request."));
}

RulesReply ApplyToFile(const RulesRequest& request, const QString& file)
{
    AutoReceiveRules rules;
    rules.Load(file);
    // Listing leaves the disk untouched; only a change creates the folder the file is saved in.
    if (request.kind != RulesRequest::Kind::List)
        privatefiles::MakeFolder(QFileInfo(file).absolutePath());
    return Apply(rules, request, file);
}

QByteArray Answer(AutoReceiveRules& rules, const QByteArray& request, const QString& file)
{
    const std::optional<RulesRequest> decoded = RulesRequest::Decode(request);
    // Bytes that do not decode are still answered, with a failure reply the asking start can show.
    if (!decoded)
        return Failure(QStringLiteral("the running copy did not understand the request.")).Encode();
    return Apply(rules, *decoded, file).Encode();
}

} // namespace vantrel::rulesedit
