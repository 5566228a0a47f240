// The host's application object: owner of the forms it creates, current company in its Tag.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <concepts>
#include <exception>

namespace host {

class Exception;

template <class T>
concept CreatableForm = std::derived_from<T, QObject> && requires(T* object, QObject* owner) {
    new T(owner);
    object->AfterConstruction();
};

class QUENDAL_CORE_EXPORT TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    // The current company code.
    int Tag = 0;

    // Creates a T owned by the application, stores it into `reference` and only then runs its
    // set-up. When the set-up fails the object is freed, `reference` is cleared and the error
    // travels on.
    template <CreatableForm T> void CreateForm(T*& reference) {
        reference = new T(this);
        adopt(reference);
        try {
            reference->AfterConstruction();
        } catch (...) {
            T* failed = reference;
            reference = nullptr;
            delete failed;
            throw;
        }
    }

    // Forms are widgets and cannot have the application as their Qt parent; the application
    // still owns them and frees those left at its end.
    void adopt(QObject* object);

    // The error report: a message box for every error but the silent EAbort.
    void ShowException(const std::exception& error);
    // Reports the exception currently being handled; for use inside a catch block.
    void HandleException();

private:
    QList<QPointer<QObject>> adopted_;
};

// The one application object; created by the host before any module is loaded.
QUENDAL_CORE_EXPORT TApplication* Application();

} // namespace host
