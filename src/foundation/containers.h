#pragma once
// The small template containers the program names: plain N-dimensional arrays and an owning list
// of objects. Storage is a std::vector, so both array forms free their storage with themselves.

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// An N-dimensional array (N is 1 or 2 in the program) of plain elements, resized as a whole.
// Resizing keeps the first elements in storage order and value-initialises new ones.
template <typename T, int N = 1>
class ArrayT {
    static_assert(N >= 1, "an array has at least one dimension");

public:
    ArrayT() { dims_.fill(0); }
    template <typename... D>
        requires(sizeof...(D) == N)
    explicit ArrayT(D... dims)
    {
        Resize(dims...);
    }

    // False (leaving the array as it was) when the size cannot be allocated.
    template <typename... D>
        requires(sizeof...(D) == N)
    bool Resize(D... dims)
    {
        std::array<size_t, N> next{static_cast<size_t>(dims)...};
        size_t total = 1;
        for (size_t d : next)
            total *= d;
        try {
            data_.resize(total);
        } catch (const std::bad_alloc &) {
            return false;
        } catch (const std::length_error &) {
            return false;
        }
        dims_ = next;
        return true;
    }
    // Takes the elements over without copying them (one-dimensional arrays).
    void Adopt(std::vector<T> &&elements)
        requires(N == 1)
    {
        data_ = std::move(elements);
        dims_[0] = data_.size();
    }
    void Clear()
    {
        data_.clear();
        data_.shrink_to_fit();
        dims_.fill(0);
    }

    size_t Dim(int index) const { return dims_[static_cast<size_t>(index)]; }
    size_t Count() const { return data_.size(); }
    static constexpr size_t ElementSize() { return sizeof(T); }
    T *Data() { return data_.data(); }
    const T *Data() const { return data_.data(); }

    T &operator[](size_t index) { return data_[index]; }
    const T &operator[](size_t index) const { return data_[index]; }
    // Row-major access for two-dimensional arrays.
    T &At(size_t row, size_t column)
        requires(N == 2)
    {
        return data_[row * dims_[1] + column];
    }
    const T &At(size_t row, size_t column) const
        requires(N == 2)
    {
        return data_[row * dims_[1] + column];
    }

private:
    std::vector<T> data_;
    std::array<size_t, N> dims_{};
};

// The owning form of ArrayT; with vector storage the two behave the same.
template <typename T, int N = 1>
using AutoArrayT = ArrayT<T, N>;

// An owning list of objects: Add creates one, Remove and Clear delete them.
template <typename T>
class ObjectFactoryT {
public:
    template <typename... Args>
    T *Add(Args &&...args)
    {
        items_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return items_.back().get();
    }
    T *Adopt(std::unique_ptr<T> item)
    {
        if (!item)
            return nullptr;
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    // An index outside the list does nothing.
    void Remove(int index)
    {
        if (index >= 0 && index < Count())
            items_.erase(items_.begin() + index);
    }
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    T *operator[](int index) const
    {
        return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};
