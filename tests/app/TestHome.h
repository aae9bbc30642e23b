#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtTest>

// Gives the whole test process its own HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR, so settings and locks never touch the machine's or leak
// between test programs. Must exist before the application object.
class TestHome
{
public:
    TestHome()
    {
        if (!m_dir.isValid())
            qFatal("cannot create a temporary home");
        const QByteArray root = m_dir.path().toLocal8Bit();
        QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/.config");
        qputenv("XDG_RUNTIME_DIR", root + "/run");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// QTEST_MAIN with a private home around the application object.
#define VIDLARK_TEST_MAIN(AppClass, TestObject)                                                                        \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TestHome home;                                                                                                 \
        AppClass app(argc, argv);                                                                                      \
        TestObject tc;                                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
