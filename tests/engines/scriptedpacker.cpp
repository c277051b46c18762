// SPDX-License-Identifier: GPL-3.0-or-later
// hbpacker with the scripted writer in place of the zip component, for the process tests.
#include "engines/packer/packerprogram.h"
#include "platform/gui/widgetmessagebox.h"
#include "tests/engines/scriptedwriter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    hb::platform::installWidgetMessageBoxes();
    return hb::engines::runPacker(QApplication::arguments().mid(1), [] {
        auto writer = std::make_unique<hb::test::ScriptedZipWriter>();
        writer->readEnvironment();
        return std::unique_ptr<hb::engines::ZipWriter>(std::move(writer));
    });
}
