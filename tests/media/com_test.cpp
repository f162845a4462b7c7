// COM apartments, class creation and the identity rules of the filter graph's interfaces.
#include <gtest/gtest.h>

#include <thread>

#include "win_com.h"
#include "win_dshow.h"

namespace {

TEST(Apartment, CountsItsInitialisationsAndRefusesTheOtherKind) {
    // A fresh thread starts without an apartment and takes its state with it, so nothing done here
    // reaches the other tests.
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // S_FALSE is a success and counts like the first call, so two calls to CoUninitialize are
        // needed. The refused call after it adds nothing and must not be balanced.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        CoUninitialize();
        // Left completely: a new kind may be chosen.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        // The reserved argument has to be null. The thread has no apartment at this point, so the
        // refusal cannot come from a clash of kinds.
        EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_MULTITHREADED), E_INVALIDARG);
    }).join();
}

TEST(Apartment, IsPerThread) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::thread([] {
        // The outer thread is still in its multithreaded apartment, so a state shared by the
        // process would answer RPC_E_CHANGED_MODE here.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
}

TEST(CoCreateInstance, RefusesWhatItCannotMake) {
    const CLSID unknownClass = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // Starts as a non-null value, so the check for null after the first failure proves that the
    // call cleared it.
    void* object = reinterpret_cast<void*>(1);
    // The class exists and the request is valid, so the lack of an apartment is the only reason to
    // fail. This relies on the thread holding no initialisation from an earlier test.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    struct Case {
        const char* what;
        const CLSID& clsid;
        bool outer;
        DWORD context;
        HRESULT expected;
    } cases[] = {
        {"unknown class", unknownClass, false, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"out of process", CLSID_FilterGraph, false, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {"aggregated", CLSID_FilterGraph, true, CLSCTX_INPROC_SERVER, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        IUnknown* outer = nullptr;
        if (c.outer) {
            // Aggregation is asked for by passing an outer object, and a second graph serves as
            // one. It is released before the thread leaves COM.
            ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IUnknown, reinterpret_cast<void**>(&outer)),
                      S_OK);
        }
        EXPECT_EQ(CoCreateInstance(c.clsid, outer, c.context, IID_IUnknown, &object), c.expected)
            << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
        if (outer != nullptr) outer->Release();
    }
    EXPECT_EQ(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
        E_POINTER);
    CoUninitialize();
}

TEST(FilterGraphObject, AnswersItsInterfacesAsOneCountedObject) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    ASSERT_NE(graph, nullptr);
    IUnknown* identity = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    for (const IID* iid : {&IID_IMediaControl, &IID_IBasicAudio, &IID_IMediaSeeking}) {
        IUnknown* asked = nullptr;
        ASSERT_EQ(graph->QueryInterface(*iid, reinterpret_cast<void**>(&asked)), S_OK);
        IUnknown* back = nullptr;
        ASSERT_EQ(asked->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
        // COM identity is defined by the IUnknown pointer alone; pointers to the other interfaces
        // may differ from each other and from this one.
        EXPECT_EQ(back, identity) << "every interface leads back to the one object";
        // Both references go back in every round, because the counts checked at the end allow only
        // for graph and identity.
        back->Release();
        asked->Release();
    }
    const IID notThere = {
        0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    void* none = reinterpret_cast<void*>(1);
    // A failed query clears the result and adds no reference, so there is nothing to release.
    EXPECT_EQ(graph->QueryInterface(notThere, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(graph->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // graph, identity: two references; the counts are the object's, whichever pointer holds one.
    EXPECT_EQ(identity->AddRef(), 3u);
    EXPECT_EQ(identity->Release(), 2u);
    EXPECT_EQ(identity->Release(), 1u);
    EXPECT_EQ(graph->Release(), 0u);
    CoUninitialize();
}

}  // namespace
