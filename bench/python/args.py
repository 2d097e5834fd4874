# 1,000,000 passes of a loop that calls two functions with argument lists.
def main():
    s = 0.0
    for i in range(1000000):
        s += round(i / 5) + abs(3 - i)
    print(s)

main()
