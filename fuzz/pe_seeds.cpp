// Writes a few valid PE images into the folder given, as the PE fuzzer's starting corpus.

#include <fstream>
#include <string>

#include "support/fs_pe.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    korvelin::test::PeSpec plus, pe32, bare;
    pe32.pe32_plus = false;
    bare.with_version = false;
    int n = 0;
    for (const auto& spec : {plus, pe32, bare}) {
        const auto bytes = korvelin::test::build_pe(spec);
        std::ofstream(folder + "/seed" + std::to_string(n++) + ".exe", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
