#pragma once

#include "Support/Haptics.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace purslet {

// Plays touch feedback. Every call checks Haptics::isEnabled at the moment of the event. This
// desktop has no feedback hardware, so a played kind produces nothing unless a recorder is
// installed (the interface tests do that to assert which kinds were played).
class HapticsPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the app environment")

  public:
    explicit HapticsPlayer(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void selection() { play(HapticKind::selection); }
    Q_INVOKABLE void lightImpact() { play(HapticKind::lightImpact); }
    Q_INVOKABLE void success() { play(HapticKind::success); }
    Q_INVOKABLE void warning() { play(HapticKind::warning); }
    Q_INVOKABLE void error() { play(HapticKind::error); }

    void play(HapticKind kind);
    void setRecorder(std::function<void(HapticKind)> recorder) { m_recorder = std::move(recorder); }

  private:
    std::function<void(HapticKind)> m_recorder;
};

} // namespace purslet
