#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QVector>

#include <cstdint>

// A key that reaches this program wherever the keyboard focus is: the key is
// grabbed on the X root window, with and without Num Lock and Caps Lock, for
// as long as the object lives. Presses are reported with the Windows
// virtual-key code that the rest of the program speaks (0x2C for Print
// Screen).
//
// Another client may already hold the key; then nothing is grabbed, active()
// is false and the program works on without it. Without an X server (the
// offscreen platform) the object does nothing.
class GlobalKey : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    enum GrabResult { Grabbed, NoX11, UnknownKey, TakenByOtherClient };

    // The Windows virtual-key code of Print Screen.
    static constexpr quint32 printScreen = 0x2C;

    explicit GlobalKey(quint32 virtualKey, QObject* parent = nullptr);
    ~GlobalKey() override;
    GlobalKey(const GlobalKey&) = delete;
    GlobalKey& operator=(const GlobalKey&) = delete;

    GrabResult grabResult() const { return result; }
    bool active() const { return result == Grabbed; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* resultCode) override;

signals:
    void pressed(quint32 virtualKey);

private:
    GrabResult grab();
    void release();

    quint32 virtualKey;
    GrabResult result = NoX11;
    uint32_t root = 0;
    // Every key code the keyboard map gives the key's symbol.
    QVector<uint8_t> keycodes;
    QVector<uint16_t> modifierSets;
};
