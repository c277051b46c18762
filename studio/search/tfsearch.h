// SPDX-License-Identifier: GPL-3.0-or-later
// TfSearch: the search window "Orvanta Search". It finds zip files of the Zip Neighborhood by
// name (page "Zip", tab "Find Zip") and files inside the open zip files (page "File", tab "Find
// File in Zip"), and reveals a found row in the main window on a double click. It searches only
// what the Studio holds; results stay as they were found while the tree changes. Made on first
// use, then shown and hidden, modeless and on top.
//
// Controls: fZip, fFile (the texts), goZip, goFile ("Go!"), lZip, lFile (the result lists).
#pragma once

#include <QDialog>

class QAbstractItemModel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QTreeView;

namespace hb::studio {

class FoundFilesModel;
class FoundZipsModel;
class Neighborhood;

class TfSearch : public QDialog
{
    Q_OBJECT
public:
    explicit TfSearch(Neighborhood &model, QWidget *parent = nullptr);

    // "Go!" (or Enter) on each page.
    void findZips();
    void findFiles();
    // A double click on a row.
    void revealZip(int row);
    void revealFile(int row);

    int currentPage() const;
    FoundZipsModel *zipResults() const { return m_zipResults; }
    FoundFilesModel *fileResults() const { return m_fileResults; }
    QTreeView *zipList() const { return m_zipList; }
    QTreeView *fileList() const { return m_fileList; }

private:
    QWidget *buildPage(const char *pageName, const QString &prompt, const char *editName,
                       const char *goName, const char *listName, QLineEdit **edit, QTreeView **list,
                       QAbstractItemModel *results, std::initializer_list<int> widths);
    // The busy caption while a search runs; the screen is repainted once before it starts.
    void busy(bool on);

    Neighborhood &m_model;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_zipText = nullptr;
    QLineEdit *m_fileText = nullptr;
    QTreeView *m_zipList = nullptr;
    QTreeView *m_fileList = nullptr;
    FoundZipsModel *m_zipResults = nullptr;
    FoundFilesModel *m_fileResults = nullptr;
};

} // namespace hb::studio
