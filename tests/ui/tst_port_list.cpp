// The port list follows the plugging: emulators announced and withdrawn while the window
// is open stand for leads plugged in and pulled.
#include "support/MessageBoxWatcher.h"
#include "system/PortAnnouncement.h"
#include "system/SerialPortList.h"
#include "tools/emulator/ControllerEmulator.h"
#include "ui/Application.h"
#include "ui/MainForm.h"
#include "ui/PortList.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

using namespace torvane;
using Fill = PortListFill;

namespace {

// The watch looks every second; on a busy machine a look may come late.
constexpr int kWithin = 3000;

struct Lead
{
    std::unique_ptr<ControllerEmulator> emulator;
    std::unique_ptr<PortAnnouncement> announcement;
    QString port() const { return emulator->portName(); }
};

QStringList shownPorts(const QComboBox &box)
{
    QStringList names;
    for (int i = 0; i < box.count(); ++i)
        names << box.itemText(i);
    return names;
}

} // namespace

class tst_PortList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void choice_data();
    void choice();
    void pluggedAndPulledWithoutRescan();
    void listStaysWhileConnected();
    void rescanKeepsTheChosenPort();
    void disconnectKeepsTheChosenPort_data();
    void disconnectKeepsTheChosenPort();
    void lastUsedPortAtStart();

private:
    // With a link, the lead's port is a symbolic link there to its pseudo-terminal.
    bool plugLead(const QString &link = {});
    void pullLead(const QString &port);

    QTemporaryDir m_runtime;
    std::vector<Lead> m_leads;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    std::unique_ptr<TMainForm> m_form;
};

void tst_PortList::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    // No announcement of another program reaches this test's list.
    QVERIFY(m_runtime.isValid());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    QVERIFY(plugLead());
}

void tst_PortList::init()
{
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The shipped default profile's cut-off, which the emulator's 48 V controller takes
    // (without it the window starts at 10 V and the identity brings it within, in a box).
    m_form->setText(torvane::FieldId::cbbBasLowBat, QStringLiteral("42"));
}

void tst_PortList::cleanup()
{
    m_form.reset();
    QCOMPARE(m_boxes->count(), 0);
    m_boxes.reset();
}

bool tst_PortList::plugLead(const QString &link)
{
    Lead lead{std::make_unique<ControllerEmulator>(), nullptr};
    if (!lead.emulator->start(link))
        return false;
    lead.announcement = std::make_unique<PortAnnouncement>(lead.port());
    if (!lead.announcement->isActive())
        return false;
    m_leads.push_back(std::move(lead));
    return true;
}

void tst_PortList::pullLead(const QString &port)
{
    std::erase_if(m_leads, [&](const Lead &lead) { return lead.port() == port; });
}

void tst_PortList::choice_data()
{
    QTest::addColumn<int>("why");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("selected");

    const QStringList two{"/dev/ttyS0", "/dev/ttyUSB0"};
    const QStringList three{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
    QTest::newRow("start, remembered there") << int(Fill::FirstShow) << QStringList{} << two << ""
                                             << "/dev/ttyUSB0"
                                             << "/dev/ttyUSB0";
    QTest::newRow("start, remembered gone") << int(Fill::FirstShow) << QStringList{} << two << ""
                                            << "/dev/ttyUSB7"
                                            << "/dev/ttyS0";
    QTest::newRow("start, no ports") << int(Fill::FirstShow) << QStringList{} << QStringList{} << ""
                                     << "/dev/ttyUSB0"
                                     << "";
    QTest::newRow("rescan keeps the chosen port")
        << int(Fill::Rescan) << two << three << "/dev/ttyUSB0"
        << ""
        << "/dev/ttyUSB0";
    QTest::newRow("rescan, chosen port gone")
        << int(Fill::Rescan) << three << QStringList{"/dev/ttyS0", "/dev/ttyUSB1"} << "/dev/ttyUSB0"
        << "/dev/ttyUSB1"
        << "/dev/ttyS0";
    QTest::newRow("plugged: the new lead") << int(Fill::Plugging) << two << three << "/dev/ttyS0"
                                           << ""
                                           << "/dev/ttyUSB1";
    QTest::newRow("pulled another: the chosen stays")
        << int(Fill::Plugging) << three << two << "/dev/ttyUSB0"
        << ""
        << "/dev/ttyUSB0";
    QTest::newRow("pulled the chosen: the remembered")
        << int(Fill::Plugging) << three << QStringList{"/dev/ttyS0", "/dev/ttyUSB1"}
        << "/dev/ttyUSB0"
        << "/dev/ttyUSB1"
        << "/dev/ttyUSB1";
    QTest::newRow("caught up: a port that came meanwhile is not taken")
        << int(Fill::CatchUp) << two << three << "/dev/ttyUSB0"
        << "/dev/ttyUSB0"
        << "/dev/ttyUSB0";
    QTest::newRow("caught up, the chosen gone: the remembered")
        << int(Fill::CatchUp) << three << QStringList{"/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyUSB2"}
        << "/dev/ttyUSB0"
        << "/dev/ttyUSB1"
        << "/dev/ttyUSB1";
    QTest::newRow("pulled the last")
        << int(Fill::Plugging) << QStringList{"/dev/ttyUSB0"} << QStringList{} << "/dev/ttyUSB0"
        << ""
        << "";
}

void tst_PortList::choice()
{
    QFETCH(int, why);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, chosen);
    QFETCH(QString, remembered);
    QFETCH(QString, selected);
    QCOMPARE(choosePort(Fill(why), before, after, chosen, remembered), selected);
}

void tst_PortList::pluggedAndPulledWithoutRescan()
{
    QComboBox &list = *m_form->cbbPort;
    const QString first = m_leads.front().port();
    QVERIFY(shownPorts(list).contains(first));

    QVERIFY(plugLead());
    const QString plugged = m_leads.back().port();
    // Nothing is connected: the new lead is selected, and its entry says what it is.
    QTRY_VERIFY_WITH_TIMEOUT(shownPorts(list).contains(plugged), kWithin);
    QCOMPARE(list.currentText(), plugged);
    QCOMPARE(shownPorts(list), GetSerialPortList());
    const int index = list.findText(plugged);
    QCOMPARE(list.itemData(index, Qt::ToolTipRole).toString(),
             serialPortEntries().at(index).summary());
    QVERIFY(!list.itemData(index, Qt::ToolTipRole).toString().isEmpty());
    QCOMPARE(list.toolTip(), list.itemData(index, Qt::ToolTipRole).toString());

    // Pulled: it goes, and the list falls back on a port that is there.
    pullLead(plugged);
    QTRY_VERIFY_WITH_TIMEOUT(!shownPorts(list).contains(plugged), kWithin);
    QVERIFY(shownPorts(list).contains(first));
    QVERIFY(list.currentIndex() >= 0);
}

void tst_PortList::listStaysWhileConnected()
{
    TMainForm &f = *m_form;
    const QString first = m_leads.front().port();
    f.cbbPort->setCurrentIndex(f.cbbPort->findText(first));
    QTest::mouseClick(f.btnPortConnect, Qt::LeftButton);
    QVERIFY(f.CommPort.isOpen());
    const QStringList before = shownPorts(*f.cbbPort);

    // A lead plugged in meanwhile changes nothing under the open connection.
    QVERIFY(plugLead());
    const QString plugged = m_leads.back().port();
    QTest::qWait(2 * PortList::kWatchIntervalMs + 500);
    QCOMPARE(shownPorts(*f.cbbPort), before);
    QCOMPARE(f.cbbPort->currentText(), first);

    // After Disconnect the list catches up; the port that opened was the last used.
    QTest::mouseClick(f.btnPortDisconnect, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shownPorts(*f.cbbPort).contains(plugged), kWithin);
    QCOMPARE(PortList::rememberedPort(), first);
    pullLead(plugged);
}

void tst_PortList::rescanKeepsTheChosenPort()
{
    QVERIFY(plugLead());
    QComboBox &list = *m_form->cbbPort;
    const QString chosen = m_leads.front().port();
    QTRY_VERIFY_WITH_TIMEOUT(shownPorts(list).contains(m_leads.back().port()), kWithin);
    list.setCurrentIndex(list.findText(chosen));
    QTest::keyClick(m_form.get(), Qt::Key_F5);
    QCOMPARE(list.currentText(), chosen);
    pullLead(m_leads.back().port());
}

// The port chosen stays chosen after a connection on it ends, while the watch goes on,
// whatever happened to the list meanwhile.
void tst_PortList::disconnectKeepsTheChosenPort_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("connected") << true << "";
    QTest::newRow("no controller answered") << false << "";
    QTest::newRow("rescan while connected") << true << "rescan";
    QTest::newRow("rescan while unanswered") << false << "rescan";
    QTest::newRow("lead plugged while connected") << true << "plug";
    QTest::newRow("lead plugged while unanswered") << false << "plug";
    QTest::newRow("line lost, name stays") << true << "hang up";
    QTest::newRow("other lead pulled while connected") << true << "pull other";
    QTest::newRow("chosen gone while connected, and back") << true << "gone and back";
}

void tst_PortList::disconnectKeepsTheChosenPort()
{
    QFETCH(bool, answers);
    QFETCH(QString, meanwhile);
    TMainForm &f = *m_form;
    QComboBox &list = *f.cbbPort;
    // Leads of this row's own, since a lead hung up stays dead; the chosen one's port is a
    // link, which can go and come back while its terminal stays.
    static int links = 0;
    QVERIFY(plugLead(m_runtime.filePath(QStringLiteral("ttyLead%1").arg(++links))));
    ControllerEmulator &controller = *m_leads.back().emulator;
    const QString chosen = m_leads.back().port();
    QVERIFY(plugLead());
    const QString other = m_leads.back().port();
    controller.setFault(answers ? ControllerEmulator::Fault::Normal
                                : ControllerEmulator::Fault::Silent);
    QTRY_VERIFY_WITH_TIMEOUT(shownPorts(list).contains(other) && shownPorts(list).contains(chosen),
                             kWithin);
    list.setCurrentIndex(list.findText(chosen));
    QTest::mouseClick(f.btnPortConnect, Qt::LeftButton);
    if (answers)
        QTRY_VERIFY_WITH_TIMEOUT(f.btnReadFlash->isEnabled(), kWithin);
    else
        QTest::qWait(1500); // two unanswered requests
    QString plugged;
    if (meanwhile == "rescan") {
        QTest::keyClick(&f, Qt::Key_F5);
        QCOMPARE(list.currentText(), chosen);
    } else if (meanwhile == "plug") {
        QVERIFY(plugLead());
        plugged = m_leads.back().port();
        QTest::qWait(2 * PortList::kWatchIntervalMs + 500);
    } else if (meanwhile == "hang up") {
        if (!ControllerEmulator::hangUpPermitted())
            QSKIP("hanging up a terminal needs CAP_SYS_ADMIN");
        m_boxes->setStandingAnswer(QMessageBox::Ok);
        QVERIFY(controller.pullLead(ControllerEmulator::Loss::HungUp));
        QVERIFY(m_boxes->waitForCount(1));
        m_boxes->clear();
    } else if (meanwhile == "gone and back") {
        const QString terminal = QFileInfo(chosen).symLinkTarget();
        QVERIFY(controller.pullLead(ControllerEmulator::Loss::Removed));
        // Its node gone, the lead counts as pulled: the line is lost and the list lets the
        // port go, until it comes back.
        QVERIFY(m_boxes->waitForCount(1));
        m_boxes->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!shownPorts(list).contains(chosen), kWithin);
        QVERIFY(QFile::link(terminal, chosen));
    } else if (meanwhile == "pull other") {
        pullLead(other);
        QTest::qWait(2 * PortList::kWatchIntervalMs + 500);
    }
    if (f.btnPortDisconnect->isEnabled())
        QTest::mouseClick(f.btnPortDisconnect, Qt::LeftButton);
    QVERIFY(!f.CommPort.isOpen());
    controller.setFault(ControllerEmulator::Fault::Normal);
    QTest::qWait(2 * PortList::kWatchIntervalMs + 500);
    if (!plugged.isEmpty())
        QVERIFY(shownPorts(list).contains(plugged));
    QCOMPARE(list.currentText(), chosen);
    // And across a rescan.
    QTest::keyClick(&f, Qt::Key_F5);
    QCOMPARE(list.currentText(), chosen);
    for (const QString &port : {chosen, other, plugged})
        pullLead(port);
}

void tst_PortList::lastUsedPortAtStart()
{
    QVERIFY(plugLead());
    const QString last = m_leads.back().port();
    PortList::remember(last);
    // A window started now selects the port of the last connection, not the first.
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(m_form->cbbPort->currentText(), last);
    QVERIFY(m_form->cbbPort->currentIndex() > 0 || m_form->cbbPort->count() == 1);
    pullLead(last);
}

QTEST_MAIN(tst_PortList)
#include "tst_port_list.moc"
