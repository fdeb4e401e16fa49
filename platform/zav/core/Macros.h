#pragma once

// Every macro of the runtime. They do only what the language cannot: declare constructors, spell
// one name from another and place a name in a section. Headers that use them include
// <zav/value/Value.h>; sources that define descriptors include <zav/reflection/Describe.h>.

#include <boost/preprocessor/seq/enum.hpp>
#include <boost/preprocessor/seq/transform.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>

/// In the public part of a value type that has a `model()`: its parser, attribute-log reader, `==`,
/// `!` and descriptor. The constructors are templates so that only their callers compile them.
#define ZAV_VALUE(T)                                                                   \
  template <typename Self = T>                                                         \
  T(Zav::String::IteratorConst& cursor, Zav::String::IteratorConst const& end) : T() { \
    Zav::parseAttributes<Self>(*this, cursor, end);                                    \
  }                                                                                    \
  template <std::same_as<Zav::StreamBogon> Tag, Zav::StreamedValue Self = T>           \
  T(Zav::NboAttrLog::In* in, Tag) : T() {                                              \
    Zav::readAttributes<Self>(*this, *in);                                             \
  }                                                                                    \
  bool operator==(T const& other) const { return Zav::equalFields(*this, other); }     \
  bool operator!() const { return *this == T(); }                                      \
  using ZavValue = T;                                                                  \
  static char const _zavName[];                                                        \
  static Zav::ZavType const _zavType

/// In the public part of an entity type that has a `model()`: its descriptor and its own account
/// of allocations.
#define ZAV_ENTITY(T)                                                        \
  static char const _zavName[];                                              \
  static Zav::ZavType const _zavType;                                        \
  static Zav::AllocTrackTypeInfo zavAllocTrackTypeInfo_;                     \
  Zav::ZavType const* fwkType() const override { return &_zavType; }         \
  void zavChildrenDelAll() override;                                         \
  Zav::Ptr<Zav::Entity> zavChildNamed(Zav::Name const& name) const override; \
  Zav::Ptr<Zav::Entity::ZavNboAttrLogSa> zavNboAttrLogSaIs(                  \
      Zav::Zav_BitSet flags,                                                 \
      U32 number,                                                            \
      Zav::Ptr<Zav::NboAttrLog::Out> const& out) override;                   \
  bool zavHasAttrLogInterface() const override

/// After an enumeration, in its namespace, with its enumerators in the order of their declaration.
#define ZAV_ENUM(E, ...)                                                                        \
  extern char const _zavName_##E[];                                                             \
  extern Zav::ZavType const _zavType_##E;                                                       \
  constexpr auto zavModel(E) {                                                                  \
    return Zav::enumeration(                                                                    \
        {&_zavType_##E, _zavName_##E},                                                          \
        BOOST_PP_SEQ_ENUM(                                                                      \
            BOOST_PP_SEQ_TRANSFORM(ZAV_ENUMERATOR, E, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)))); \
  }                                                                                             \
  inline E E##Instance(U32 value) { return Zav::enumInstance<E>(value); }                       \
  inline E E##Instance(Zav::String const& name) { return Zav::enumInstance<E>(name); }          \
  ZAV_FORMS

#define ZAV_ENUMERATOR(step, E, name) Zav::Enumerator(BOOST_PP_STRINGIZE(name), E::name)

/// In a namespace of model types: makes the free functions of values and enumerations members of
/// it, where both qualified names and argument-dependent lookup find them.
#define ZAV_FORMS             \
  using Zav::operator<<;      \
  using Zav::sequenceToValue; \
  using Zav::stringValue;     \
  using Zav::valueToStrep

// The name is a plain definition because GCC drops a section attribute from a template's member.
#define ZAV_NAME_SECTION [[gnu::section(".zav.type"), gnu::aligned(1)]]

/// In one source file, outside any namespace, with the type's full name: its descriptor.
#define ZAV_DEFINE(T)                             \
  ZAV_NAME_SECTION char const T::_zavName[] = #T; \
  constinit Zav::ZavType const T::_zavType = Zav::describe<T>()

/// `ZAV_DEFINE` for an entity type.
#define ZAV_DEFINE_ENTITY(T)                                            \
  Zav::Ptr<Zav::Entity::ZavNboAttrLogSa> T::zavNboAttrLogSaIs(          \
      Zav::Zav_BitSet flags,                                            \
      U32 number,                                                       \
      Zav::Ptr<Zav::NboAttrLog::Out> const& out) {                      \
    return Zav::zavNboAttrLogSaOf(*this, flags, number, out);           \
  }                                                                     \
  bool T::zavHasAttrLogInterface() const {                              \
    return !std::is_void_v<Zav::StreamImpl::AdapterLevel<T>>;           \
  }                                                                     \
  void T::zavChildrenDelAll() { Zav::childrenDelAll<T>(*this); }        \
  Zav::Ptr<Zav::Entity> T::zavChildNamed(Zav::Name const& name) const { \
    return Zav::childNamed<T>(*this, name);                             \
  }                                                                     \
  constinit Zav::AllocTrackTypeInfo T::zavAllocTrackTypeInfo_;          \
  ZAV_DEFINE(T)

#define ZAV_DEFINE_ENUM(Namespace, E)                                         \
  ZAV_NAME_SECTION char const Namespace::_zavName_##E[] = #Namespace "::" #E; \
  constinit Zav::ZavType const Namespace::_zavType_##E = Zav::describe<Namespace::E>()
