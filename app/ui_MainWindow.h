/********************************************************************************
** Form of the main window: three docks (sound files, 3d recurrent graph, info) around a
** central widget the window hides, a File menu, a tool bar and a status bar.
**
** Written in the form style of Qt's user interface compiler: a plain class of widget
** pointers whose objects belong to their Qt parents. Every object is named after its member,
** since MainWindow's slots are bound through those names by connectSlotsByName.
********************************************************************************/

#ifndef UI_MAINWINDOW_H
#define UI_MAINWINDOW_H

#include <QtCore/QVariant>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QAction>
#include <QActionGroup>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include "TimeStrip.h"
#include "Zeverudiv3IRiduri.h"

// QT_BEGIN_NAMESPACE and QT_END_NAMESPACE at the end expand to nothing unless Qt was built inside
// a namespace, in which case Ui_MainWindow lands in that namespace too.
QT_BEGIN_NAMESPACE

class Ui_MainWindow
{
public:
    // Checkable, so one action carries both play and stop: its icon shows play.png while unchecked
    // and stop.png while checked.
    QAction *actionplay;
    QAction *actionabout;
    QAction *actionallSoundFiles;
    QAction *actionsaveImage;
    QAction *actionaxes;
    // Members are exclusive by QActionGroup's default, so checking one point size unchecks the
    // others; each member's data holds its size in pixels, 1 to 4.
    QActionGroup *pointSizeGroup;
    QAction *actionpointSize1;
    QAction *actionpointSize2;
    QAction *actionpointSize3;
    QAction *actionpointSize4;
    // Exclusive like pointSizeGroup, over the two colouring choices, Count and Logarithm of count.
    QActionGroup *colourByGroup;
    QAction *actioncolourCount;
    QAction *actioncolourLog;
    QAction *actiondepthCue;
    QAction *actionresetView;
    QAction *actionlegend;
    QAction *actionalongDiagonal;
    QAction *actionalongSN;
    QAction *actionalongSN1;
    QAction *actionalongSN2;
    QAction *actionopen;
    QAction *actionopenFolder;
    QAction *actionquit;
    // setupUi adds no entries to this submenu; it only places it in File, right after Open folder.
    QMenu *menurecent;
    // Given an empty vertical layout and set as the window's central widget.
    QWidget *centralWidget;
    QVBoxLayout *verticalLayout_2;
    QMenuBar *menuBar;
    QMenu *menuFile;
    QMenu *menuView;
    QMenu *menupointSize;
    QMenu *menucolourBy;
    QToolBar *mainToolBar;
    QStatusBar *statusBar;
    // The left-hand dock holding the base folder label and the folder and file lists; closable,
    // and brought back through its toggle action in View.
    QDockWidget *dockControl;
    QWidget *dockWidgetContents;
    QHBoxLayout *horizontalLayout_2;
    QHBoxLayout *horizontalLayout;
    QVBoxLayout *verticalLayout_3;
    QLabel *baseDir;
    QListWidget *dirList;
    QListWidget *fileList;
    // Holds the zoom slider, the time strip and the graph, top to bottom, in one vertical layout.
    QDockWidget *dockGraph;
    QWidget *dockWidgetContents_2;
    QVBoxLayout *verticalLayout;
    QSlider *zoom;
    // Built only through a parent-taking constructor, an object name and a place in the layout;
    // nothing else of it is used here.
    TimeStrip *timeStrip;
    Zeverudiv3IRiduri *trivorn;
    // The info dock holding the text browser; closable like dockControl.
    QDockWidget *dockWidget;
    QWidget *dockWidgetContents_3;
    QHBoxLayout *horizontalLayout_3;
    QTextBrowser *textBrowser;

    // Needs a fresh window and runs in a set order: actions, then central widget, menus, tool bar,
    // status bar and docks, then menu contents, then the texts, and last the slot binding. Each
    // dock's content widget is created without a parent and is owned only once setWidget hands it
    // to its dock.
    void setupUi(QMainWindow *MainWindow)
    {
        // A name the caller already gave the window is kept; only an unnamed window becomes
        // "MainWindow".
        if (MainWindow->objectName().isEmpty())
            MainWindow->setObjectName(QString::fromUtf8("MainWindow"));
        // Starting size 593 by 612, the same width as the menu bar's first geometry.
        MainWindow->resize(593, 612);
        actionplay = new QAction(MainWindow);
        actionplay->setObjectName(QString::fromUtf8("actionplay"));
        actionplay->setCheckable(true);
        // One icon with two states: Off is the image shown while the action is unchecked, On while
        // checked; the ":" paths are in Qt's resource system.
        QIcon icon;
        icon.addFile(QString::fromUtf8(":/tarnwickQt/rsc/icons/play.png"), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(QString::fromUtf8(":/tarnwickQt/rsc/icons/stop.png"), QSize(), QIcon::Normal, QIcon::On);
        actionplay->setIcon(icon);
        actionabout = new QAction(MainWindow);
        actionabout->setObjectName(QString::fromUtf8("actionabout"));
        actionallSoundFiles = new QAction(MainWindow);
        actionallSoundFiles->setObjectName(QString::fromUtf8("actionallSoundFiles"));
        actionallSoundFiles->setCheckable(true);
        actionsaveImage = new QAction(MainWindow);
        actionsaveImage->setObjectName(QString::fromUtf8("actionsaveImage"));
        // The graph's choices: each off, or at the first launch's look, until chosen.
        actionaxes = new QAction(MainWindow);
        actionaxes->setObjectName(QString::fromUtf8("actionaxes"));
        actionaxes->setCheckable(true);
        pointSizeGroup = new QActionGroup(MainWindow);
        pointSizeGroup->setObjectName(QString::fromUtf8("pointSizeGroup"));
        // Pointers to the four members, so the loop can fill them in order, e.g. i = 2 yields the
        // object named actionpointSize3, stored in actionpointSize3, with data 3.
        QAction **pointSizes[4] = {&actionpointSize1, &actionpointSize2, &actionpointSize3, &actionpointSize4};
        for (int i = 0; i < 4; i++) {
            // Parenting the action to the group also adds it to the group, which is what makes it
            // exclusive.
            QAction *a = new QAction(pointSizeGroup);
            a->setObjectName(QString::fromUtf8("actionpointSize%1").arg(i + 1));
            a->setCheckable(true);
            a->setData(i + 1);
            *pointSizes[i] = a;
        }
        // Checked only after all four are in the group, so the group keeps exactly this one
        // checked.
        actionpointSize1->setChecked(true);
        colourByGroup = new QActionGroup(MainWindow);
        colourByGroup->setObjectName(QString::fromUtf8("colourByGroup"));
        actioncolourCount = new QAction(colourByGroup);
        actioncolourCount->setObjectName(QString::fromUtf8("actioncolourCount"));
        actioncolourCount->setCheckable(true);
        // Count colouring is the starting choice; Logarithm of count stays unchecked.
        actioncolourCount->setChecked(true);
        actioncolourLog = new QAction(colourByGroup);
        actioncolourLog->setObjectName(QString::fromUtf8("actioncolourLog"));
        actioncolourLog->setCheckable(true);
        actiondepthCue = new QAction(MainWindow);
        actiondepthCue->setObjectName(QString::fromUtf8("actiondepthCue"));
        actiondepthCue->setCheckable(true);
        actionresetView = new QAction(MainWindow);
        actionresetView->setObjectName(QString::fromUtf8("actionresetView"));
        // Home resets the graph wherever the focus is in the window: the lists and the slider
        // have their own ways to their first entry, the graph has no other way back.
        actionresetView->setShortcut(QKeySequence(Qt::Key_Home));
        actionresetView->setShortcutContext(Qt::WindowShortcut);
        actionlegend = new QAction(MainWindow);
        actionlegend->setObjectName(QString::fromUtf8("actionlegend"));
        actionlegend->setCheckable(true);
        actionlegend->setChecked(true);
        actionalongDiagonal = new QAction(MainWindow);
        actionalongDiagonal->setObjectName(QString::fromUtf8("actionalongDiagonal"));
        actionalongSN = new QAction(MainWindow);
        actionalongSN->setObjectName(QString::fromUtf8("actionalongSN"));
        actionalongSN1 = new QAction(MainWindow);
        actionalongSN1->setObjectName(QString::fromUtf8("actionalongSN1"));
        actionalongSN2 = new QAction(MainWindow);
        actionalongSN2->setObjectName(QString::fromUtf8("actionalongSN2"));
        actionopen = new QAction(MainWindow);
        actionopen->setObjectName(QString::fromUtf8("actionopen"));
        // The platform's standard Open key, e.g. Ctrl+O on Windows and Linux.
        actionopen->setShortcut(QKeySequence(QKeySequence::Open));
        actionopenFolder = new QAction(MainWindow);
        actionopenFolder->setObjectName(QString::fromUtf8("actionopenFolder"));
        actionquit = new QAction(MainWindow);
        actionquit->setObjectName(QString::fromUtf8("actionquit"));
        // Qt::CTRL maps to Command on macOS, where QuitRole also moves the action into the
        // application menu.
        actionquit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        actionquit->setMenuRole(QAction::QuitRole);
        centralWidget = new QWidget(MainWindow);
        centralWidget->setObjectName(QString::fromUtf8("centralWidget"));
        // Created with the central widget as parent, so it becomes that widget's layout.
        verticalLayout_2 = new QVBoxLayout(centralWidget);
        verticalLayout_2->setSpacing(6);
        verticalLayout_2->setContentsMargins(11, 11, 11, 11);
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        MainWindow->setCentralWidget(centralWidget);
        menuBar = new QMenuBar(MainWindow);
        menuBar->setObjectName(QString::fromUtf8("menuBar"));
        // Only a first geometry: once set as the window's menu bar, its place and width follow the
        // window.
        menuBar->setGeometry(QRect(0, 0, 593, 22));
        menuFile = new QMenu(menuBar);
        menuFile->setObjectName(QString::fromUtf8("menuFile"));
        // The View menu holds the window's own choices of how things are shown; each is
        // remembered under a key of its own.
        menuView = new QMenu(menuBar);
        menuView->setObjectName(QString::fromUtf8("menuView"));
        menurecent = new QMenu(menuFile);
        menurecent->setObjectName(QString::fromUtf8("menurecent"));
        menupointSize = new QMenu(menuView);
        menupointSize->setObjectName(QString::fromUtf8("menupointSize"));
        menucolourBy = new QMenu(menuView);
        menucolourBy->setObjectName(QString::fromUtf8("menucolourBy"));
        MainWindow->setMenuBar(menuBar);
        mainToolBar = new QToolBar(MainWindow);
        mainToolBar->setObjectName(QString::fromUtf8("mainToolBar"));
        MainWindow->addToolBar(Qt::TopToolBarArea, mainToolBar);
        statusBar = new QStatusBar(MainWindow);
        statusBar->setObjectName(QString::fromUtf8("statusBar"));
        MainWindow->setStatusBar(statusBar);
        dockControl = new QDockWidget(MainWindow);
        dockControl->setObjectName(QString::fromUtf8("dockControl"));
        // Closable only: the dock can't be moved or floated, so it stays where setupUi puts it.
        dockControl->setFeatures(QDockWidget::DockWidgetClosable);
        dockWidgetContents = new QWidget();
        dockWidgetContents->setObjectName(QString::fromUtf8("dockWidgetContents"));
        horizontalLayout_2 = new QHBoxLayout(dockWidgetContents);
        horizontalLayout_2->setSpacing(6);
        horizontalLayout_2->setContentsMargins(11, 11, 11, 11);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        // Nested inside horizontalLayout_2; the -1 margins keep the style's defaults, and only the
        // bottom margin is set to 0.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setSpacing(6);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(-1, -1, -1, 0);
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setSpacing(6);
        verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
        // Zero right margin; the other three keep the style's defaults.
        verticalLayout_3->setContentsMargins(-1, -1, 0, -1);
        baseDir = new QLabel(dockWidgetContents);
        baseDir->setObjectName(QString::fromUtf8("baseDir"));

        // Top to bottom in the dock: base folder label, folder list, file list.
        verticalLayout_3->addWidget(baseDir);

        dirList = new QListWidget(dockWidgetContents);
        dirList->setObjectName(QString::fromUtf8("dirList"));

        verticalLayout_3->addWidget(dirList);

        fileList = new QListWidget(dockWidgetContents);
        fileList->setObjectName(QString::fromUtf8("fileList"));

        verticalLayout_3->addWidget(fileList);


        horizontalLayout->addLayout(verticalLayout_3);


        horizontalLayout_2->addLayout(horizontalLayout);

        // The content widget gets its parent only here, from the dock.
        dockControl->setWidget(dockWidgetContents);
        MainWindow->addDockWidget(Qt::TopDockWidgetArea, dockControl);
        dockGraph = new QDockWidget(MainWindow);
        dockGraph->setObjectName(QString::fromUtf8("dockGraph"));
        // No features at all: the graph dock can't be closed, moved or floated, so View offers no
        // toggle for it, and it may only sit at the bottom.
        dockGraph->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dockGraph->setAllowedAreas(Qt::BottomDockWidgetArea);
        dockWidgetContents_2 = new QWidget();
        dockWidgetContents_2->setObjectName(QString::fromUtf8("dockWidgetContents_2"));
        verticalLayout = new QVBoxLayout(dockWidgetContents_2);
        verticalLayout->setSpacing(6);
        verticalLayout->setContentsMargins(11, 11, 11, 11);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        zoom = new QSlider(dockWidgetContents_2);
        zoom->setObjectName(QString::fromUtf8("zoom"));
        // Eight steps, -8 through -1; both the start value and the position are set to -3.
        zoom->setMinimum(-8);
        zoom->setMaximum(-1);
        // The first view is the reset view: 3 units away, the whole sweep of a full-scale
        // sound in sight.
        zoom->setValue(-3);
        zoom->setSliderPosition(-3);
        zoom->setOrientation(Qt::Horizontal);

        verticalLayout->addWidget(zoom);

        // The time strip: the sound's envelope and the selection, between the slider and the graph,
        // at a height of its own (the graph keeps whatever else the dock gets), low enough that the
        // top docks of the first launch can give it up.
        timeStrip = new TimeStrip(dockWidgetContents_2);
        timeStrip->setObjectName(QString::fromUtf8("timeStrip"));
        // Stretches across the dock's width, while its fixed height of 56 keeps the layout from
        // ever growing or shrinking it.
        timeStrip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        timeStrip->setFixedHeight(56);

        verticalLayout->addWidget(timeStrip);

        trivorn = new Zeverudiv3IRiduri(dockWidgetContents_2);
        trivorn->setObjectName(QString::fromUtf8("trivorn"));

        verticalLayout->addWidget(trivorn);
        // Added here so Home reaches the reset action while the graph itself has the focus.
        trivorn->addAction(actionresetView);

        dockGraph->setWidget(dockWidgetContents_2);
        MainWindow->addDockWidget(Qt::BottomDockWidgetArea, dockGraph);
        dockWidget = new QDockWidget(MainWindow);
        dockWidget->setObjectName(QString::fromUtf8("dockWidget"));
        dockWidget->setFeatures(QDockWidget::DockWidgetClosable);
        dockWidgetContents_3 = new QWidget();
        dockWidgetContents_3->setObjectName(QString::fromUtf8("dockWidgetContents_3"));
        horizontalLayout_3 = new QHBoxLayout(dockWidgetContents_3);
        horizontalLayout_3->setSpacing(6);
        horizontalLayout_3->setContentsMargins(11, 11, 11, 11);
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        textBrowser = new QTextBrowser(dockWidgetContents_3);
        textBrowser->setObjectName(QString::fromUtf8("textBrowser"));
        // A 12-point monospaced family for the header facts; if Courier New is not installed, Qt
        // substitutes another font.
        QFont font;
        font.setFamily(QString::fromUtf8("Courier New"));
        font.setPointSize(12);
        textBrowser->setFont(font);

        horizontalLayout_3->addWidget(textBrowser);

        dockWidget->setWidget(dockWidgetContents_3);
        MainWindow->addDockWidget(Qt::TopDockWidgetArea, dockWidget);

        // Menu bar order: File, then View.
        menuBar->addAction(menuFile->menuAction());
        menuBar->addAction(menuView->menuAction());
        // The play action also sits on the tool bar: nothing else in the window offers it.
        mainToolBar->addAction(actionplay);
        menuFile->addAction(actionopen);
        menuFile->addAction(actionopenFolder);
        // The Recent submenu goes between Open folder and the first separator.
        menuFile->addAction(menurecent->menuAction());
        menuFile->addSeparator();
        menuFile->addAction(actionsaveImage);
        menuFile->addSeparator();
        menuFile->addAction(actionabout);
        menuFile->addSeparator();
        menuFile->addAction(actionquit);
        menuView->addAction(actionallSoundFiles);
        menuView->addSeparator();
        menuView->addAction(actionaxes);
        menuView->addAction(menupointSize->menuAction());
        // Adds the group's actions in creation order, so the submenu reads 1, 2, 3, 4 pixels; the
        // colour submenu likewise lists Count, then Logarithm of count.
        menupointSize->addActions(pointSizeGroup->actions());
        menuView->addAction(menucolourBy->menuAction());
        menucolourBy->addActions(colourByGroup->actions());
        menuView->addAction(actiondepthCue);
        menuView->addAction(actionlegend);
        menuView->addSeparator();
        menuView->addAction(actionresetView);
        menuView->addAction(actionalongDiagonal);
        menuView->addAction(actionalongSN);
        menuView->addAction(actionalongSN1);
        menuView->addAction(actionalongSN2);
        // The two top docks can be closed: here they come back, checked while shown.
        menuView->addSeparator();
        // Each dock's toggle action takes its text from the dock's window title, set in
        // retranslateUi: "sound files" and "info".
        menuView->addAction(dockControl->toggleViewAction());
        menuView->addAction(dockWidget->toggleViewAction());

        // Must follow the creation of every object, since retranslateUi dereferences each pointer
        // it gives a text to.
        retranslateUi(MainWindow);

        // Comes last, so every named child already exists when the window's slots are matched to
        // object names and signals.
        QMetaObject::connectSlotsByName(MainWindow);
    } // setupUi

    // Sets only texts and tooltips and creates nothing, so it can run again after a change of
    // translator to redo every string.
    void retranslateUi(QMainWindow *MainWindow)
    {
        // "MainWindow" is the translation context for every string here; nullptr means no
        // disambiguation comment.
        MainWindow->setWindowTitle(QCoreApplication::translate("MainWindow", "Trivorn", nullptr));
        actionplay->setText(QCoreApplication::translate("MainWindow", "play", nullptr));
        actionabout->setText(QCoreApplication::translate("MainWindow", "about", nullptr));
        actionallSoundFiles->setText(QCoreApplication::translate("MainWindow", "All sound files", nullptr));
        menuFile->setTitle(QCoreApplication::translate("MainWindow", "File", nullptr));
        menuView->setTitle(QCoreApplication::translate("MainWindow", "View", nullptr));
        actionsaveImage->setText(QCoreApplication::translate("MainWindow", "Save graph image\u2026", nullptr));
        actionaxes->setText(QCoreApplication::translate("MainWindow", "Axes", nullptr));
        menupointSize->setTitle(QCoreApplication::translate("MainWindow", "Point size", nullptr));
        actionpointSize1->setText(QCoreApplication::translate("MainWindow", "1 pixel", nullptr));
        actionpointSize2->setText(QCoreApplication::translate("MainWindow", "2 pixels", nullptr));
        actionpointSize3->setText(QCoreApplication::translate("MainWindow", "3 pixels", nullptr));
        actionpointSize4->setText(QCoreApplication::translate("MainWindow", "4 pixels", nullptr));
        menucolourBy->setTitle(QCoreApplication::translate("MainWindow", "Colour by", nullptr));
        actioncolourCount->setText(QCoreApplication::translate("MainWindow", "Count", nullptr));
        actioncolourLog->setText(QCoreApplication::translate("MainWindow", "Logarithm of count", nullptr));
        actiondepthCue->setText(QCoreApplication::translate("MainWindow", "Depth cue", nullptr));
        actionresetView->setText(QCoreApplication::translate("MainWindow", "Reset view", nullptr));
        actionlegend->setText(QCoreApplication::translate("MainWindow", "Legend", nullptr));
        actionalongDiagonal->setText(QCoreApplication::translate("MainWindow", "Along the diagonal", nullptr));
        actionalongSN->setText(QCoreApplication::translate("MainWindow", "Along s[n]", nullptr));
        actionalongSN1->setText(QCoreApplication::translate("MainWindow", "Along s[n+1]", nullptr));
        actionalongSN2->setText(QCoreApplication::translate("MainWindow", "Along s[n+2]", nullptr));
        actionopen->setText(QCoreApplication::translate("MainWindow", "Open\u2026", nullptr));
        actionopenFolder->setText(QCoreApplication::translate("MainWindow", "Open folder\u2026", nullptr));
        menurecent->setTitle(QCoreApplication::translate("MainWindow", "Recent", nullptr));
        actionquit->setText(QCoreApplication::translate("MainWindow", "Quit", nullptr));
        mainToolBar->setWindowTitle(QCoreApplication::translate("MainWindow", "Tool bar", nullptr));
#if QT_CONFIG(tooltip)
        // What each action does, beyond its name.
        actionplay->setToolTip(QCoreApplication::translate("MainWindow", "Play the chosen sound file; again to stop", nullptr));
        actionabout->setToolTip(QCoreApplication::translate("MainWindow", "What Trivorn is and which sound files it reads", nullptr));
        actionallSoundFiles->setToolTip(QCoreApplication::translate("MainWindow", "List every kind of sound file Trivorn reads, not only *.wav and *.aiff", nullptr));
        actionsaveImage->setToolTip(QCoreApplication::translate("MainWindow", "Save the graph as it is shown as a PNG image", nullptr));
        actionaxes->setToolTip(QCoreApplication::translate("MainWindow", "Show the edges of the cube, the axes s[n], s[n+1], s[n+2] and their ticks", nullptr));
        // The plural form comes from each action's data as n: data 2 gives "2 pixels" under a
        // translation with plural forms, while with no translator installed the source text is
        // kept, reading "Draw each point 2 pixel(s) wide".
        for (QAction *a : pointSizeGroup->actions())
            a->setToolTip(QCoreApplication::translate("MainWindow", "Draw each point %n pixel(s) wide", nullptr, a->data().toInt()));
        actioncolourCount->setToolTip(QCoreApplication::translate("MainWindow", "Colour from red (rare) to cyan (the highest count) by the count itself", nullptr));
        actioncolourLog->setToolTip(QCoreApplication::translate("MainWindow", "Colour by the logarithm of the count: rare triples told apart even beside silence", nullptr));
        actiondepthCue->setToolTip(QCoreApplication::translate("MainWindow", "Fade points towards the back, so that near and far show in a still picture", nullptr));
        actionresetView->setToolTip(QCoreApplication::translate("MainWindow", "Back to the starting camera: no turn, 3 units away (Home)", nullptr));
        actionopen->setToolTip(QCoreApplication::translate("MainWindow", "Choose a sound file anywhere and draw its graph", nullptr));
        actionopenFolder->setToolTip(QCoreApplication::translate("MainWindow", "Choose or type a folder to list", nullptr));
        actionquit->setToolTip(QCoreApplication::translate("MainWindow", "Close Trivorn, remembering where you were", nullptr));
        dockControl->toggleViewAction()->setToolTip(QCoreApplication::translate("MainWindow", "Show or hide the folder and file lists", nullptr));
        dockWidget->toggleViewAction()->setToolTip(QCoreApplication::translate("MainWindow", "Show or hide the chosen file's header facts", nullptr));
        actionlegend->setToolTip(QCoreApplication::translate("MainWindow", "Show the colour scale and the counts it stands for in the graph's corner", nullptr));
        actionalongDiagonal->setToolTip(QCoreApplication::translate("MainWindow", "Look along the line where three equal samples lie", nullptr));
        actionalongSN->setToolTip(QCoreApplication::translate("MainWindow", "Look along the s[n] axis", nullptr));
        actionalongSN1->setToolTip(QCoreApplication::translate("MainWindow", "Look along the s[n+1] axis", nullptr));
        actionalongSN2->setToolTip(QCoreApplication::translate("MainWindow", "Look along the s[n+2] axis", nullptr));
#endif // QT_CONFIG(tooltip)
        dockControl->setWindowTitle(QCoreApplication::translate("MainWindow", "sound files", nullptr));
        // Cleared on every call; the label starts empty.
        baseDir->setText(QString());
#if QT_CONFIG(tooltip)
        // Kept inside QT_CONFIG(tooltip), so the code still builds with Qt configured without
        // tooltips.
        dirList->setToolTip(QCoreApplication::translate("MainWindow", "dir list", nullptr));
#endif // QT_CONFIG(tooltip)
#if QT_CONFIG(tooltip)
        fileList->setToolTip(QCoreApplication::translate("MainWindow", "file list, select to process sound file", nullptr));
#endif // QT_CONFIG(tooltip)
        // The graph dock's title; it has no toggle action, so this text appears only on the dock.
        dockGraph->setWindowTitle(QCoreApplication::translate("MainWindow", "3d recurrent graph", nullptr));
#if QT_CONFIG(tooltip)
        zoom->setToolTip(QCoreApplication::translate("MainWindow", "zoom", nullptr));
#endif // QT_CONFIG(tooltip)
        // Also the text of this dock's toggle action in View.
        dockWidget->setWindowTitle(QCoreApplication::translate("MainWindow", "info", nullptr));
#if QT_CONFIG(tooltip)
        textBrowser->setToolTip(QCoreApplication::translate("MainWindow", "sound file info", nullptr));
#endif // QT_CONFIG(tooltip)
    } // retranslateUi

};

namespace Ui {
    // An empty subclass that lets the window class name the form as Ui::MainWindow.
    class MainWindow: public Ui_MainWindow {};
} // namespace Ui

// Closes the namespace opened by QT_BEGIN_NAMESPACE.
QT_END_NAMESPACE

#endif // UI_MAINWINDOW_H
