/****************************************************************************
** Meta object code from reading C++ file 'database.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../src/platform/dataset/database.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'database.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
// One (offset, length) pair for each string, then the characters themselves. The array sizes count
// the closing NUL, 13, 8 and 1, which is why the strings start at 0, 13 and 21.
struct qt_meta_stringdata_pi__Database_t {
    uint offsetsAndSizes[6];
    char stringdata0[13];
    char stringdata1[8];
    char stringdata2[1];
};
// Offsets count from the start of the struct, so the pairs' own size is added: with 4-byte uints
// they take 24 bytes, and "closing" is found at 24 + 13 = 37.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_pi__Database_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_pi__Database_t qt_meta_stringdata_pi__Database = {
    {
        QT_MOC_LITERAL(0, 12),  // "pi::Database"
        QT_MOC_LITERAL(13, 7),  // "closing"
        QT_MOC_LITERAL(21, 0)   // ""
    },
    "pi::Database",
    "closing",
    ""
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// The header takes 14 numbers, so the method table starts at index 14. Its single row takes six,
// which puts the parameter types at index 20. A signal added by hand would shift these indexes and
// the ids used below.
Q_CONSTINIT static const uint qt_meta_data_pi__Database[] = {

 // content:
      10,       // revision
       0,       // classname
       0,    0, // classinfo
       1,   14, // methods
       0,    0, // properties
       0,    0, // enums/sets
       0,    0, // constructors
       0,       // flags
       1,       // signalCount

 // signals: name, argc, parameters, tag, flags, initial metatype offsets
       1,    0,   20,    2, 0x06,    1 /* Public */,

 // signals: parameters
    QMetaType::Void,

       0        // eod
};

Q_CONSTINIT const QMetaObject pi::Database::staticMetaObject = { {
    QMetaObject::SuperData::link<QObject::staticMetaObject>(),
    qt_meta_stringdata_pi__Database.offsetsAndSizes,
    qt_meta_data_pi__Database,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_pi__Database_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<Database, std::true_type>,
        // method 'closing'
        QtPrivate::TypeAndForceComplete<void, std::false_type>
    >,
    nullptr
} };

// Ids here are local to this class, and 0 is closing(). The same function serves two requests:
// calling a method by id, and finding the id of a signal from its member pointer.
void pi::Database::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        auto *_t = static_cast<Database *>(_o);
        (void)_t;
        switch (_id) {
        case 0: _t->closing(); break;
        default: ;
        }
    } else if (_c == QMetaObject::IndexOfMethod) {
        int *result = reinterpret_cast<int *>(_a[0]);
        {
            using _t = void (Database::*)();
            // This is how a pointer-to-member connect learns the signal's id; when nothing
            // matches, the result is left as it was.
            if (_t _q_method = &Database::closing; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 0;
                return;
            }
        }
    }
    (void)_a;
}

const QMetaObject *pi::Database::metaObject() const
{
    // An object can carry a meta object built at run time, which then takes precedence over the
    // static one.
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *pi::Database::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    // Compares by class name and hands any other name to the base class, so a cast to QObject also
    // succeeds.
    if (!strcmp(_clname, qt_meta_stringdata_pi__Database.stringdata0))
        return static_cast<void*>(this);
    return QObject::qt_metacast(_clname);
}

int pi::Database::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // The base class takes its own ids first and returns what is left; a negative result means it
    // has handled the call.
    _id = QObject::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 1)
            qt_static_metacall(this, _c, _id, _a);
        // Takes off this class's one method so that a derived class sees its own ids from 0: id 0
        // leaves as -1, handled, and id 2 leaves as 1.
        _id -= 1;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        if (_id < 1)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 1;
    }
    return _id;
}

// SIGNAL 0
void pi::Database::closing()
{
    // Index 0 is the signal's local id and must match its row in the method table; the null stands
    // for a signal without arguments.
    QMetaObject::activate(this, &staticMetaObject, 0, nullptr);
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
