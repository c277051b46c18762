// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for an engine or an editor: it records its command line (one argument a line) in
// $HB_STANDIN_RECORD/command.txt, copies the list file it was given (its second argument) to
// $HB_STANDIN_RECORD/list.txt while that file still exists, and ends with the exit code
// $HB_STANDIN_EXIT (0 when unset).
#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString record = qEnvironmentVariable("HB_STANDIN_RECORD");
    if (record.isEmpty())
        return 2;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 2)
        QFile::copy(args.at(2), record + QStringLiteral("/list.txt"));
    // Written last, so a reader that sees it sees the list too.
    QFile out(record + QStringLiteral("/command.txt.part"));
    if (!out.open(QIODevice::WriteOnly))
        return 3;
    for (const QString &a : args)
        out.write(a.toUtf8() + '\n');
    out.close();
    QFile::remove(record + QStringLiteral("/command.txt"));
    if (!out.rename(record + QStringLiteral("/command.txt")))
        return 4;
    return qEnvironmentVariableIntValue("HB_STANDIN_EXIT");
}
