// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into the harnesses of Qt code: the code under test logs each line it cannot read, which
// would drown the fuzzer's own output and slow every run, so Qt's logging is turned off.
#include <QLoggingCategory>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}
