// The engine's exception classes. Any damage found in a file is a database_corrupt (or one of its
// subclasses), so a caller can catch one class for every kind of damage.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace pstsdk {

class database_corrupt : public std::runtime_error {
public:
    explicit database_corrupt(const std::string& error) : std::runtime_error(error) {}
};

// A computed check value that differs from the one it had to equal, with where it was found.
class check_failure : public database_corrupt {
public:
    check_failure(const std::string& error, uint64_t location, uint64_t id, uint32_t actual, uint32_t expected)
        : database_corrupt(error), m_location(location), m_id(id), m_actual(actual), m_expected(expected)
    {
    }
    uint64_t location() const { return m_location; }
    uint64_t id() const { return m_id; }
    uint32_t actual() const { return m_actual; }
    uint32_t expected() const { return m_expected; }

private:
    uint64_t m_location;
    uint64_t m_id;
    uint32_t m_actual;
    uint32_t m_expected;
};

// A checksum over a header, page or block that does not match the one stored.
class crc_fail : public check_failure {
public:
    using check_failure::check_failure;
};

// A page, block or structure signature that does not match.
class sig_mismatch : public check_failure {
public:
    using check_failure::check_failure;
};

// A database variant refuses the file; the opener then tries the next variant.
class invalid_format : public database_corrupt {
public:
    invalid_format() : database_corrupt("Unexpected Database Format") {}
};

class unexpected_page : public database_corrupt {
public:
    explicit unexpected_page(const std::string& error) : database_corrupt(error) {}
};

class unexpected_block : public database_corrupt {
public:
    explicit unexpected_block(const std::string& error) : database_corrupt(error) {}
};

class can_not_resize : public std::runtime_error {
public:
    explicit can_not_resize(const std::string& error) : std::runtime_error(error) {}
};

// A commit failed part-way: the database's state in memory no longer matches any state of the
// file, so every later change and commit is refused until the file is opened again.
class database_failed : public std::runtime_error {
public:
    explicit database_failed(const std::string& error) : std::runtime_error(error) {}
};

class not_implemented : public std::logic_error {
public:
    explicit not_implemented(const std::string& error) : std::logic_error(error) {}
};

// The fixed text of a duplicate key depends on what the key names.
template <typename K>
struct duplicate_key_text {
    static constexpr const char* text = "Node already exists";
};
template <>
struct duplicate_key_text<unsigned long long> {
    static constexpr const char* text = "Block already exists";
};
template <>
struct duplicate_key_text<unsigned short> {
    static constexpr const char* text = "Property already exists";
};

template <typename K>
class duplicate_key : public std::exception {
public:
    explicit duplicate_key(const K& k) : m_key(k) {}
    const char* what() const noexcept override { return duplicate_key_text<K>::text; }
    const K& key() const { return m_key; }

private:
    K m_key;
};

template <typename K>
class key_not_found : public std::exception {
public:
    explicit key_not_found(const K& k) : m_key(k) {}
    const char* what() const noexcept override { return "key not found"; }
    const K& key() const { return m_key; }

private:
    K m_key;
};

}  // namespace pstsdk
