#pragma once
// Minimal PE images built by the tests, with or without a version resource.

#include <cstdint>
#include <vector>

namespace korvelin::test {

struct PeSpec {
    bool pe32_plus = true;
    bool with_version = true;
    std::uint32_t file_ms = 0x00010000, file_ls = 0x00070000;        // 1.0.7.0
    std::uint32_t product_ms = 0x00090008, product_ls = 0x00070006;  // 9.8.7.6
    std::uint32_t signature = 0xFEEF04BD;
    std::uint16_t language = 1033;
};

struct PeLayout {
    std::size_t resource_data_size_field;  // offset of the resource data entry's Size word
    std::size_t section_raw_size_field;    // offset of the section's SizeOfRawData word
    std::size_t fixed_info;                // offset of VS_FIXEDFILEINFO
};

std::vector<std::uint8_t> build_pe(const PeSpec& spec, PeLayout* layout = nullptr);

}  // namespace korvelin::test
