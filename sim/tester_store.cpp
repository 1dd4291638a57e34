/*
 * Maps register numbers 249..255 onto the seven stored register slots and copies bytes to and from
 * the parameter memory; both copies take every address modulo 65536, so writing two bytes at 65535
 * fills 65535 and then 0.
 */
#include "sim/tester_store.h"

#include <stdexcept>
#include <string>

namespace veltra::sim {

RegisterBytes& TesterStore::reg(std::uint8_t number) {
    if (!isRegister(number)) throw std::out_of_range("no register " + std::to_string(number));
    return registers[number - kFirstRegister];
}

const RegisterBytes& TesterStore::reg(std::uint8_t number) const {
    return const_cast<TesterStore*>(this)->reg(number);
}

void TesterStore::write(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        memory[(address + i) % kMemorySize] = bytes[i];
    }
}

void TesterStore::read(std::uint16_t address, std::span<std::uint8_t> out) const {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = memory[(address + i) % kMemorySize];
}

}  // namespace veltra::sim
