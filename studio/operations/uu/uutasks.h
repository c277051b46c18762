// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio's two UU tasks over its one encoder and one decoder:
//  - UUThread ("UU-Encoding: " + zip path) encodes a zip file into the chosen text file;
//  - DisUUE ("UU-Decoding: " + file) decodes a text file into its own folder.
// Each run hands its own files to the component (Encode(zip, out) / Extract(file, folder)), so
// tasks that overlap never mix them. Both ask before a file is replaced that the user has not
// confirmed: the encoder's ".enc" name when it differs from the chosen one, and the decoder's
// output (Yes/No, "Orvanta Harbel", default No); No ends the run with nothing written. A decode
// that failed names the first error; a decoded zip file open in the Studio is refreshed.
#pragma once

#include "studio/core/task.h"
#include "studio/packaging/uu/uudecode.h"
#include "studio/packaging/uu/uuencode.h"

#include <QString>

#include <memory>

namespace hb::studio {

class Neighborhood;

// The main window's UUEncode and UUDecode with the Studio's settings, and the events that reach
// the task whose thread runs them. Shared by the operation and its running tasks.
class UuComponents
{
public:
    UuComponents();
    packaging::TUUEncode encoder;
    packaging::TUUDecode decoder;
};

// What both tasks share: the status line and the question before a file is replaced.
class UuTask : public Task
{
protected:
    // model is touched only through synchronous calls.
    UuTask(QString displayName, std::shared_ptr<UuComponents> components, Neighborhood *model);
    void showStatus(const QString &text);
    // Yes/No, "Orvanta Harbel", default No; true for Yes.
    bool allowReplace(const QString &path);

    std::shared_ptr<UuComponents> m_components;
    Neighborhood *m_model;
};

class UUThread : public UuTask
{
public:
    UUThread(std::shared_ptr<UuComponents> components, Neighborhood *model, QString zipPath,
             QString chosenPath);

    static QString successText(const QString &zipPath, const QString &output);
    static QString failureText(const QString &zipPath);

protected:
    void run() override;

private:
    QString m_zipPath;
    QString m_chosenPath;
};

class DisUUE : public UuTask
{
public:
    DisUUE(std::shared_ptr<UuComponents> components, Neighborhood *model, QString file);

    static QString successText(const QString &file);
    // The first error's text follows when there was one.
    static QString failureText(const QString &file, const QString &firstError);

protected:
    void run() override;

private:
    QString m_file;
};

// The text of the question before a file is replaced.
QString replaceQuestion(const QString &path);

} // namespace hb::studio
