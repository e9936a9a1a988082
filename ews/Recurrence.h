// How a recurring calendar item repeats: six patterns and three ranges, read from its Recurrence
// element and written back in the request form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ews/Calendar.h"
#include "ews/xml/NsDocument.h"

namespace ews {

class recurrence_pattern {
public:
    virtual ~recurrence_pattern() = default;
    virtual std::string to_xml() const = 0;
    // Appends the pattern's element under `parent`, which must hang in a document.
    virtual rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const = 0;

    // Reads the pattern child of a Recurrence element.
    static std::unique_ptr<recurrence_pattern> from_xml_element(const rapidxml::ns_node& element);

protected:
    recurrence_pattern() = default;
};

class daily_recurrence final : public recurrence_pattern {
public:
    explicit daily_recurrence(uint32_t interval) : interval_(interval) {}
    uint32_t get_interval() const noexcept { return interval_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    uint32_t interval_;
};

class weekly_recurrence final : public recurrence_pattern {
public:
    weekly_recurrence(uint32_t interval, std::vector<day_of_week> days_of_week,
                      day_of_week first_day_of_week = day_of_week::mon)
        : interval_(interval), days_of_week_(std::move(days_of_week)), first_day_of_week_(first_day_of_week)
    {
    }
    uint32_t get_interval() const noexcept { return interval_; }
    const std::vector<day_of_week>& get_days_of_week() const noexcept { return days_of_week_; }
    day_of_week get_first_day_of_week() const noexcept { return first_day_of_week_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    uint32_t interval_;
    std::vector<day_of_week> days_of_week_;
    day_of_week first_day_of_week_;
};

class relative_monthly_recurrence final : public recurrence_pattern {
public:
    relative_monthly_recurrence(uint32_t interval, day_of_week days_of_week, day_of_week_index index)
        : interval_(interval), days_of_week_(days_of_week), index_(index)
    {
    }
    uint32_t get_interval() const noexcept { return interval_; }
    day_of_week get_days_of_week() const noexcept { return days_of_week_; }
    day_of_week_index get_day_of_week_index() const noexcept { return index_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    uint32_t interval_;
    day_of_week days_of_week_;
    day_of_week_index index_;
};

class absolute_monthly_recurrence final : public recurrence_pattern {
public:
    absolute_monthly_recurrence(uint32_t interval, uint32_t day_of_month)
        : interval_(interval), day_of_month_(day_of_month)
    {
    }
    uint32_t get_interval() const noexcept { return interval_; }
    uint32_t get_day_of_month() const noexcept { return day_of_month_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    uint32_t interval_;
    uint32_t day_of_month_;
};

class relative_yearly_recurrence final : public recurrence_pattern {
public:
    relative_yearly_recurrence(day_of_week days_of_week, day_of_week_index index, ews::month in_month)
        : days_of_week_(days_of_week), index_(index), month_(in_month)
    {
    }
    day_of_week get_days_of_week() const noexcept { return days_of_week_; }
    day_of_week_index get_day_of_week_index() const noexcept { return index_; }
    ews::month get_month() const noexcept { return month_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    day_of_week days_of_week_;
    day_of_week_index index_;
    ews::month month_;
};

class absolute_yearly_recurrence final : public recurrence_pattern {
public:
    absolute_yearly_recurrence(uint32_t day_of_month, ews::month in_month) : day_of_month_(day_of_month), month_(in_month) {}
    uint32_t get_day_of_month() const noexcept { return day_of_month_; }
    ews::month get_month() const noexcept { return month_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    uint32_t day_of_month_;
    ews::month month_;
};

class recurrence_range {
public:
    virtual ~recurrence_range() = default;
    virtual std::string to_xml() const = 0;
    virtual rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const = 0;

    // Reads the range child of a Recurrence element.
    static std::unique_ptr<recurrence_range> from_xml_element(const rapidxml::ns_node& element);

protected:
    recurrence_range() = default;
};

class no_end_recurrence_range final : public recurrence_range {
public:
    explicit no_end_recurrence_range(date_time start_date) : start_date_(std::move(start_date)) {}
    const date_time& get_start_date() const noexcept { return start_date_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    date_time start_date_;
};

class end_date_recurrence_range final : public recurrence_range {
public:
    end_date_recurrence_range(date_time start_date, date_time end_date)
        : start_date_(std::move(start_date)), end_date_(std::move(end_date))
    {
    }
    const date_time& get_start_date() const noexcept { return start_date_; }
    const date_time& get_end_date() const noexcept { return end_date_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    date_time start_date_;
    date_time end_date_;
};

class numbered_recurrence_range final : public recurrence_range {
public:
    numbered_recurrence_range(date_time start_date, uint32_t number_of_occurrences)
        : start_date_(std::move(start_date)), number_of_occurrences_(number_of_occurrences)
    {
    }
    const date_time& get_start_date() const noexcept { return start_date_; }
    uint32_t get_number_of_occurrences() const noexcept { return number_of_occurrences_; }
    std::string to_xml() const override;
    rapidxml::ns_node& append_to(rapidxml::ns_node& parent) const override;

private:
    date_time start_date_;
    uint32_t number_of_occurrences_;
};

}  // namespace ews
